#pragma once
// "Receiver Project Settings": the project information and antenna measurements that the
// receiver writes into its data files.
#include "receiver/Setprj.h"
#include "receiver/ui/Setdlg.h"

class QGroupBox;
class QLabel;
class QLineEdit;

class TSetProjectWin : public TSettingsDlg {
  Q_OBJECT
 public:
  explicit TSetProjectWin(QWidget* parent = nullptr);
  C_ProjectSession& Project() { return prj_; }

  void ShowSettings() override;
  bool OnSiteEditExit();
  bool OnSessEditExit();
  bool OnRcvrSNEditExit();
  bool OnAntSNEditExit();
  bool OnMnthEditExit();
  bool OnDayEditExit();
  bool OnOperatorEditExit();
  bool OnUsrCodeEditExit();
  bool OnAntennaHtEditExit();

  QGroupBox *ProjInfoGroupBox, *AntHtGroupBox, *HorzDispGroupBox;
  QLineEdit *SiteEdit, *AntHtEdit, *SessEdit, *RcvrSNEdit, *AntSNEdit, *MnthEdit, *DayEdit,
      *OperatorEdit, *UsrCodeEdit;
  QLineEdit *SlantEdit, *RadiusEdit, *VertOffEdit, *AzEdit, *DistEdit;

 private:
  bool Padded(QLineEdit* e, std::string& field, std::size_t n, const char* message);
  void ShowAntenna();
  C_ProjectSession prj_;
};
