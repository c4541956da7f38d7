#pragma once
// The rename dialog for a receiver file's output name: site, session code, year and day of
// year edited apart, each checked when the focus leaves it, the whole name checked by the
// caller's callback on OK; the caller is answered once, whatever closes the dialog.
#include <QString>
#include <functional>

#include "common/ui/Menudlg.h"

class QLineEdit;
class QPushButton;

class TRFileRenameWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  // 0 usable, 1 the output file exists (path out), 2 another selected file has the name.
  using Validate = std::function<int(const QString& name, QString& path)>;
  using Result = std::function<void(bool accepted, const QString& name)>;

  explicit TRFileRenameWin(QWidget* parent = nullptr);
  ~TRFileRenameWin() override;
  void ShowRename(const QString& currentName, QChar firstLetter, Validate validate, Result result);

  bool OnSiteEditExit();
  bool OnSessionEditExit();
  bool OnYearEditExit();
  bool OnDayEditExit();
  void OnOKBtnClick();
  void OnCancelBtnClick();
  QString NewName() const;

  QLineEdit *CurrentNameEdit{}, *NewNameEdit{}, *SiteEdit{}, *SessionEdit{}, *YearEdit{},
      *DayEdit{};
  QPushButton *OKBtn{}, *CancelBtn{};

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Rebuild();
  bool Refuse(QLineEdit* edit, const QString& text);
  QChar first_ = 'U';
  QString site_ = "????", year_ = "00";
  QChar session_ = 'A';
  int day_ = 0;
  bool answered_ = false;
  Validate validate_;
  Result result_;
};

extern TRFileRenameWin* RFileRenameWin;
