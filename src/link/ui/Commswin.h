#pragma once
// The PC port dialogs: the port and speed, and the advanced line settings (parity, data
// and stop bits, flow control, read throttling, turn-around times). OK stores the PORT
// settings and reopens the link.
#include <array>
#include <cstdint>

#include "common/ui/Menudlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TAdvCommsCnfgWin;

// The working copy both dialogs edit; only the port dialog's OK stores it.
struct CommsWorkRec {
  int portIndex = 0;
  long baud = 9600;
  int parity = 0;
  int dataBits = 8;
  int stopCode = 0;
  bool rtsCts = true;
  bool dtrDsr = false;
  bool highVolume = false;
  std::array<std::int32_t, 10> turnTimes{};
};

class TCommsConfigWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TCommsConfigWin(QWidget* parent = nullptr);
  ~TCommsConfigWin() override;

  void OnFormShow();
  void OnAdvButtonClick();
  void OnOKBtnClick();
  void OnCancelBtnClick();

  CommsWorkRec& Work() { return work_; }
  // The baud of the selected item (115200 when none).
  long SelectedBaud() const;
  TAdvCommsCnfgWin* AdvWin() const { return adv_; }

  QComboBox* PortComboBox;
  QComboBox* BaudComboBox;
  QPushButton* AdvButton;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void OnOpening() override;
  void done(int r) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  CommsWorkRec work_;
  TAdvCommsCnfgWin* adv_;
  bool firstShow_ = true;
};

class TAdvCommsCnfgWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TAdvCommsCnfgWin(TCommsConfigWin* portDialog);

  void OnFormShow();
  void OnOKBtnClick();
  void OnCancelBtnClick();
  // The turn-around time edit's check: false (and the message) for a value outside 50..9000.
  bool CheckTurnTime();

  QComboBox* ParityComboBox;
  QComboBox* DataBitsComboBox;
  QComboBox* StopBitsComboBox;
  QCheckBox* CTSRTSCheckBox;
  QCheckBox* DTRDSRCheckBox;
  QCheckBox* HighCommCheckBox;
  QLineEdit* TurnTimeEdit;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void OnOpening() override;
  void done(int r) override;

 private:
  TCommsConfigWin* port_;
  CommsWorkRec copy_;
  bool firstShow_ = true;
};

// Shared by the port, phone entry and modem dialogs: "None", "Even", "Odd", "Mark" by the
// first letter (N 0, O 1, E 2, M 3).
int ParityCodeOfItem(const QString& item);
int ParityItemOfCode(int code);
// The ten baud rates as items; the index of a rate (the last, 115200, when none matches).
void FillBaudItems(QComboBox* c);
int BaudItemIndex(QComboBox* c, long baud);
