#pragma once
// Sensor position window: one WGS-84 position entered in whichever form is at hand and
// shown at once in all the others, pasted from or copied to the clipboard, and handed
// back as ECEF X, Y, Z to the window that opened it.
#include <QPointer>
#include <functional>

#include "common/Snsrposm.h"
#include "common/Spcpaste.h"
#include "common/ui/Menudlg.h"

class QAction;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The edit rules the position forms share: Enter moves to the next field, and a field is
// checked when the focus leaves it for another control of the window, except Cancel.
namespace fieldexit {
bool IsEnterKey(const QEvent* event);
// A focus-out that leaves the field for a control other than cancel (a popup menu or
// another window taking the focus does not count).
bool LeavesTowardsCheck(const QEvent* event, const QWidget* cancel);
}  // namespace fieldexit

// The Qt clipboard as the special paste sees it: plain text, one byte a character.
class QtSpcClipboard final : public SpcClipboard {
 public:
  std::optional<std::string> ReadText() override;
  bool WriteText(const std::string& text) override;
};

class TSensorPosWin : public TMenuHoldDialog {
  Q_OBJECT

 public:
  // The programs' builds differ only in form details.
  enum class Variant {
    Manager,    // Tolvamir
    Batch,      // Drelk: button hints and a minimum size
    Converter,  // Brenquad: " Approximate Position " group, no Enter-key moves
  };

  // specialPaste: the host program's instance (may be null: paste and copy then fail
  // with their messages). The window must not be a child of the host it disables.
  explicit TSensorPosWin(cSpecialPaste* specialPaste, Variant variant = Variant::Manager,
                         QWidget* parent = nullptr);

  // The window that opened this one: disabled while this window shows and enabled again
  // when it ends, however it ends; afterOk refreshes the host's position displays.
  void SetHost(QWidget* host, std::function<void()> afterOk);
  QWidget* Host() const { return host_; }

  // Keeps the caller's storage and edits (they must outlive the opening) and takes the
  // position in; all three below 1e-9 in magnitude means no position yet.
  void OpenForPosition(const QString& caption, double& x, double& y, double& z,
                       QLineEdit* xEdit, QLineEdit* yEdit, QLineEdit* zEdit);

  // Positions beyond this magnitude (ECEF metres) are refused, typed or pasted.
  void SetEcefLimit(double limit) { model_.SetEcefLimit(limit); }

  // Handlers.
  void OnShowWin();
  void ShowPositionFields();
  void OnOkBtnClick();
  void OnCancelBtnClick();
  void OnCloseWin();
  // An edit was left (not towards CancelBtn): checks its field group.
  // false when the entry was refused (the message was shown, the focus is back).
  bool OnPosEditExit(SnsrField field);
  void OnSpecPosPasteMenuItemClick();
  void OnSpecialCopyFullPositionClick();

  const SensorPosModel& Position() const { return model_; }
  QLineEdit* Edit(SnsrField f) const { return edits_[static_cast<int>(f)]; }
  SnsrTexts EditTexts() const;

  // Controls.
  QGroupBox* SiteDataGroup = nullptr;
  QLabel *NorthLatLabel = nullptr, *EastLonLabel = nullptr, *WestLonLabel = nullptr,
         *ElipHtLabel = nullptr;
  QLineEdit *RefNLatDecDeg = nullptr, *RefELonDecDeg = nullptr, *RefWLonDecDeg = nullptr,
            *ElipHtEdit = nullptr;
  QLineEdit *RefNLatDeg = nullptr, *RefNLatMin = nullptr, *RefNLatSec = nullptr;
  QLineEdit *RefELonDeg = nullptr, *RefELonMin = nullptr, *RefELonSec = nullptr;
  QLineEdit *RefWLonDeg = nullptr, *RefWLonMin = nullptr, *RefWLonSec = nullptr;
  QLabel *EcefXLabel = nullptr, *EcefYLabel = nullptr, *EcefZLabel = nullptr;
  QLineEdit *RefPosXEdit = nullptr, *RefPosYEdit = nullptr, *RefPosZEdit = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
  QMenu* SpecialPastePopupMenu = nullptr;
  QAction *SpecPosPasteMenuItem = nullptr, *SpecialCopyFullPosition = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnOpening() override;

 private:
  void BuildForm();
  void ShowError(const SnsrEntryError& e);

  cSpecialPaste* specialPaste_;
  Variant variant_;
  SensorPosModel model_;
  QLineEdit* edits_[kSnsrFieldCount] = {};
  QPointer<QWidget> host_;
  std::function<void()> afterOk_;
  double *xStore_ = nullptr, *yStore_ = nullptr, *zStore_ = nullptr;
  QLineEdit *xEdit_ = nullptr, *yEdit_ = nullptr, *zEdit_ = nullptr;
  QString caption_ = QStringLiteral("Sensor Position ");
  bool updating_ = false;
};
