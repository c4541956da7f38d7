#pragma once
// "Receiver Communication Port Settings": the speeds of the receiver's ports A to D and the
// modem on one of them, with the receiver's modem initialisation on request.
#include <array>

#include "receiver/Setcomm.h"
#include "receiver/ui/Setdlg.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;

class TRcvrCommSetWin : public TSettingsDlg, public CommSettingsView {
  Q_OBJECT
 public:
  explicit TRcvrCommSetWin(QWidget* parent = nullptr);
  C_CommSession& Comm() { return comm_; }

  void ShowSettings() override;
  void SetControlsEnabled(bool on) override;
  void InfoBox(const std::string& text, const std::string& caption) override;
  void UpdateModemControls();

  void OnPortComboBoxChange(int port);
  void OnRcvrMdmTypeComboBoxChange();
  void OnRcvrPortComboBoxChange();
  void OnRcvrBaudComboBoxChange();
  void OnMdmEOLComboBoxChange();
  void OnModemInitCheckBoxClick();
  bool OnMdmInitEditExit();
  bool OnMdmCfgEditExit();
  bool OnDataEscEditExit();
  bool OnCmdEscEditExit();
  bool OnMdmHangEditExit();

  QGroupBox* SubScrnGroupBox;
  QLabel *PortALabel, *PortBLabel, *PortCLabel, *PortDLabel;
  QComboBox *PortAComboBox, *PortBComboBox, *PortCComboBox, *PortDComboBox;
  QLabel *ActiveALabel, *ActiveBLabel, *ActiveCLabel, *ActiveDLabel;
  QGroupBox* ModemCfgGroupBox;
  QLabel* RcvrMdmTypeLabel;
  QComboBox* RcvrMdmTypeComboBox;
  QLabel* RcvrMdmStatLabel;
  QLineEdit* RcvrMdmStatEdit;
  QLabel* RcvrPortLabel;
  QComboBox* RcvrPortComboBox;
  QLabel* RcvrBaudLabel;
  QComboBox* RcvrBaudComboBox;
  QLabel* MdmInitLabel;
  QLineEdit* MdmInitEdit;
  QLabel* MdmCfgLabel;
  QLineEdit* MdmCfgEdit;
  QLabel* DataEscLabel;
  QLineEdit* DataEscEdit;
  QLabel* CmdEscLabel;
  QLineEdit* CmdEscEdit;
  QLabel* MdmHangLabel;
  QLineEdit* MdmHangEdit;
  QLabel* MdmEOLLabel;
  QComboBox* MdmEOLComboBox;
  QCheckBox* ModemInitCheckBox;
  QFrame *Bevel1, *Bevel2;

 private:
  bool StringExit(QLineEdit* edit, ModemString which, std::string& field);
  std::array<QLabel*, 4> portLabels_{};
  std::array<QComboBox*, 4> portLists_{};
  std::array<QLabel*, 4> active_{};
  C_CommSession comm_;
};
