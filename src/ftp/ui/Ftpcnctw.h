#pragma once
// "FTP Site Selection/Connection": edits the site table on a working copy and, in connect
// mode, connects the main window to the chosen site. The main window's menus are off
// from its opening until it ends, however it ends.
#include <vector>

#include "common/ui/Menudlg.h"

#include "ftp/Ftpsetng.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFtpConnectForm : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TFtpConnectForm(QWidget* parent = nullptr);

  void SetConnectMode(bool on) { connectMode_ = on; }
  void RebuildSiteList(bool select);
  void SelectSiteByName(const std::string& name);

  void OnFormShow();
  void OnConnectBtnClick();
  void OnCancelBtnClick();
  void OnHostSiteComboBoxChange();
  void OnSiteRenameButtonClick();
  void OnDeleteSiteButtonClick();
  void OnAddSiteButtonClick();
  // The answers of the name prompts.
  void RenameSite(const QString& name);
  void AddSite(const QString& name);
  bool OnHostAddrEditExit();
  bool OnPortEditExit();
  bool OnUserIdEditExit();
  bool OnPasswrdEditExit();
  bool OnTimeOutEditExit();
  void OnUseProxyCheckBoxClick();
  bool OnProxyServerEditExit();
  bool OnProxyPortEditExit();
  void OnASCIIModeCheckBoxClick();

  int SelectedIndex() const { return selected_; }
  int WorkingCount() const { return count_; }
  const FtpSiteRec& Working(int i) const { return work_[static_cast<std::size_t>(i)]; }

  QComboBox* HostSiteComboBox{};
  QPushButton *SiteRenameButton{}, *DeleteSiteButton{}, *AddSiteButton{};
  QLineEdit *HostAddrEdit{}, *PortEdit{}, *UserIdEdit{}, *PasswrdEdit{}, *TimeOutEdit{},
      *ProxyServerEdit{}, *ProxyPortEdit{};
  QLabel *ProxyServerLabel{}, *ProxyPortLabel{};
  QCheckBox *UseProxyCheckBox{}, *ASCIIModeCheckBox{};
  QPushButton *ConnectBtn{}, *CancelBtn{};

 protected:
  void OnOpening() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ShowFields();
  FtpSiteRec* Sel();
  bool PortExit(QLineEdit* e, std::int32_t FtpSiteRec::*field, int min, const char* text);

  std::vector<FtpSiteRec> work_;
  int count_ = 0;
  int selected_ = -1;
  bool updating_ = false;
  bool connectMode_ = false;
};
