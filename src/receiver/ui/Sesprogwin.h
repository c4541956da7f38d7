#pragma once
// The session programming window: an eight-row grid over the receiver's recording plan, with
// its scroll bar, presets, checks, and Send with the read-back compare.
#include <array>

#include "common/ui/Menudlg.h"
#include "receiver/Sesprog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QWidget;

class TSessProgWin : public TMenuHoldDialog, public SettingsView {
  Q_OBJECT
 public:
  static constexpr int kRows = 8;
  explicit TSessProgWin(QWidget* parent = nullptr);
  ~TSessProgWin() override;

  struct Row {
    QLabel* Sess{};
    QCheckBox* InUse{};
    QLineEdit *StartHr{}, *StartMn{}, *StartSc{}, *EndHr{}, *EndMn{}, *EndSc{}, *SpanHr{},
        *SpanMn{}, *SpanSc{}, *EpInt{}, *Elev{}, *SVs{}, *DataType{}, *Mode7Sm{};
  };

  void OnFormShow();
  bool OnFormClose();
  void OnWaitForDataTimerTick();
  void OnSendBtnClick();
  void OnSortBtnClick();
  void OnCancelBtnClick();
  void OnDelSessMenuItemClick();
  void OnDelAllSessMenuItemClick();
  void OnAutoConfig(int spanSeconds);
  void OnSesProgModeComboBoxChange();
  void RefDayEditExit();
  void OffsetEditExit();
  void OnInUseChkBxClick(int row);
  // Leaving an edit of a row: the field check of that column.
  bool OnRowEditExit(int row, QLineEdit* edit, QWidget* next);
  void OnUpScrollBtnClick();
  void OnDownScrollBtnClick();
  void OnSessScrollPanelClick(int y);
  void OnSessScrollPanelDrag(int y);
  void DrawGrid();

  C_SessionProgram& Program() { return prog_; }
  bool CancelPressed() const { return cancelPressed_; }
  int FocusRow() const { return focusRow_; }

  QGroupBox* SessionDataGroupBox{};
  QComboBox* SesProgModeComboBox{};
  QLineEdit *RefDayEdit{}, *OffsetMinuteEdit{}, *OffsetSecondEdit{};
  std::array<Row, kRows> rows{};
  QWidget* SessScrollPanel{};
  QPushButton *UpScrollBtn{}, *DownScrollBtn{}, *ScrollPosButton{};
  QLabel *OverlapWarnLabel{}, *SortWarnLabel{};
  QPushButton *SendBtn{}, *SortBtn{}, *CancelBtn{};
  QMenu* PopupMenu{};
  QAction *Cfg15MnSessMenuItem{}, *Cfg30MnSessMenuItem{};
  QTimer* WaitForDataTimer{};

  // SettingsView.
  void ShowTimedMessage(const std::string& text) override;
  void CloseTimedMessage() override;
  void ErrorBox(const std::string& text, const std::string& caption) override;
  void WarningBox(const std::string& text, const std::string& caption) override;
  void SetControlsEnabled(bool on) override;
  void ShowSettings() override { DrawGrid(); }
  void SetBusyCursor(bool on) override;
  void Beep() override;
  void CloseWindow() override;
  void FocusWindow() override;

 protected:
  void OnOpening() override;
  void closeEvent(QCloseEvent* e) override;
  // Escape ends the window as its close box does.
  void reject() override { close(); }
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void EnableFields();
  void UpdateButtons();
  void SetTop(int top);
  int ThumbRange() const;
  bool FieldError(const char* text, QLineEdit* edit);

  C_SessionProgram prog_;
  bool drawing_ = false;
  bool cancelPressed_ = false;
  bool placed_ = false;
  bool busyCursor_ = false;
  int focusRow_ = 0;
  bool checking_ = false;
};
