#pragma once
// "RTCM Configuration": the receiver's RTCM function (off, reference station or rover), its
// port, speed and end-of-transmission sequence, the station fields, the rate of each base
// message type and the type 16 text. Sending runs one sentence step per 100 ms.
#include <array>

#include "receiver/Rtcmcfg.h"
#include "receiver/ui/Setdlg.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class TRTCMCfgWin : public TSettingsDlg {
  Q_OBJECT
 public:
  explicit TRTCMCfgWin(QWidget* parent = nullptr);
  C_RtcmCfgSession& Rtcm() { return rtcm_; }

  void ShowSettings() override;
  void SetControlsEnabled(bool on) override;
  void OnSendBtnClick() override;

  void OnRTCMModeComboBoxChange();
  void OnOutputPortComboBoxChange();
  void OnRefPosBitBtnClick();
  void OnMsgEditChange();

  QGroupBox* SvModeGroupBox;
  QLabel *RTCMModeLabel, *OutputPortLabel, *SpeedLabel, *EOTLabel, *StatonIdLabel,
      *RefHealthLabel, *MaxAgeLabel, *QualLabel, *MsgLabel, *TypeLabel, *FreqLabel;
  QComboBox *RTCMModeComboBox, *OutputPortComboBox, *SpeedComboBox, *EOTComboBox,
      *Type6ComboBox;
  QLineEdit *StatonIdEdit, *RefHealthEdit, *MaxAgeEdit, *QualEdit, *MsgEdit;
  QCheckBox *AutoDiffCheckBox, *ResetCheckBox, *SeqNuCheckBox;
  QPushButton* RefPosBitBtn;
  std::array<QLabel*, rtcmcfg::kSlots> SlotPanel{};
  std::array<QWidget*, rtcmcfg::kSlots> SlotRate{};  // the type 6 slot holds Type6ComboBox
  QTimer* MsgSendTimer;  // 100 ms while sending
  QLineEdit* Type1Edit() { return static_cast<QLineEdit*>(SlotRate[0]); }

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  void EnableInputs();
  void EnableBaseInputs();
  void EnableRemoteInputs();
  void EnablePortOnly();
  void DisableInputs();
  void InputPattern(bool portCheck);
  // The port letter the program talks through, 0 when the parser does not know it.
  char OwnPort() const;
  bool CheckNumber(QLineEdit* edit, rtcmcfg::Entry (*check)(const std::string&),
                   std::int16_t& field);
  bool CheckRateEdit(int slot);
  void ChangeBox(QCheckBox* box, char& field);

  C_RtcmCfgSession rtcm_;
  int lastHealth_ = -1;
  QString lastGoodText_;
};
