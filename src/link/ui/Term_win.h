#pragma once
// The terminal window: shows every byte the link receives, sends typed characters and
// command lines (upper-cased and checksummed on request), translates CR and LF, captures
// received data to a file and uploads scripts. The translation table dialog sets the four
// CR/LF modes.
#include <QWidget>
#include <memory>
#include <string>

#include "common/ui/Menudlg.h"
#include "link/Scrupld.h"
#include "link/Termcore.h"

class QCheckBox;
class QComboBox;
class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;
class TXlateWin;

class TTerminalWin : public QWidget {
  Q_OBJECT
 public:
  explicit TTerminalWin(QWidget* parent = nullptr);
  ~TTerminalWin() override;

  // ---- Operations other parts use ----
  void StartScriptUpload(const std::string& fileName);
  // Stores TERMWIN: placement (flag kept), output pane height and the three options.
  Q_INVOKABLE void SaveSettings();
  Q_INVOKABLE void SaveWindowPlacement() { SaveSettings(); }
  void SetOutputPaneHeight(int pixels);
  void SetShowAsciiOnly(bool on);
  void SetAutoChecksum(bool on);
  void SetUpcaseCommands(bool on);
  void ShowSentBytes(const unsigned char* bytes, int count);
  // The started-by-the-operator mark of the next StartScriptUpload.
  void MarkUploadByOperator(bool on) { uploadByOperator_ = on; }

  // ---- Handlers ----
  void OnFormShow();
  void OnDataCommTimerTick();
  void ShowReceivedData();
  void OnSendBtnClick();
  void OnCaptureBtnClick();
  void OnOffCaptureBtnClick();
  void OnUploadBtnClick();
  void OnUploadFileTimerTick();
  void OnTranslateBtnClick();
  void OnCancelBtnClick();
  void OnCloseTimerTick();
  void OnUpcaseCmdsMenuItemClick();
  // A key typed in the output pane.
  void OnOutputKey(unsigned char byte);
  void UpdateControls();
  // Reads the four modes (on show and when the translation dialog closes).
  void ReadTranslationModes();
  void TranslationDialogClosed();
  void LayoutPanes();

  // ---- State for tests ----
  C_TerminalCore& Core() { return core_; }
  bool UploadRunning() const { return uploadRunning_; }
  bool Suspended() const { return suspended_; }
  int RemainingWaitMs() const { return remainingWaitMs_; }
  TXlateWin* XlateWin() const { return xlate_; }

  // ---- Controls ----
  QComboBox* MsgComboBox{};
  QAction* UpcaseCmdsMenuItem{};
  QPushButton* SendBtn{};
  QPlainTextEdit* TerminalOutMemo{};
  QSplitter* Splitter{};
  QPlainTextEdit* TerminalInMemo{};
  QPushButton* UploadBtn{};
  QPushButton* CaptureBtn{};
  QPushButton* OffCaptureBtn{};
  QPushButton* TranslateBtn{};
  QPushButton* CancelBtn{};
  QCheckBox* ShowASCIICheckBx{};
  QCheckBox* AutoCKSumCheckBox{};
  QTimer* DataCommTimer{};
  QTimer* UploadFileTimer{};
  QTimer* CloseTimer{};

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  winutil::OpeningWatch opening_;  // a restore of the minimised program is no opening
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void RefreshPanes();
  void EndUpload(bool closeWhenJob);
  void AllowedClose();
  void SendWire(const std::string& wire);

  C_TerminalCore core_;
  std::unique_ptr<C_RcvrFileUpload> upload_;
  std::string uploadName_;
  int remainingWaitMs_ = 0;
  bool uploadRunning_ = false;
  bool uploadByOperator_ = false;
  bool upcase_ = true;
  bool suspended_ = false;
  bool closeAllowed_ = false;
  bool closeInProgress_ = false;
  bool shownOnce_ = false;
  bool firstCaptureDialog_ = true;
  bool inTick_ = false;
  bool settingHeight_ = false, settingAscii_ = false, settingChecksum_ = false;
  int lastInWidth_ = -1, lastOutWidth_ = -1;
  TXlateWin* xlate_ = nullptr;
};

// Takes the terminal's controls while it shows; gives them back however it ends.
class TXlateWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TXlateWin(TTerminalWin* terminal, QWidget* parent = nullptr);
  ~TXlateWin() override { DropHold(); }
  void OnFormShow();
  void OnOKBtnClick();
  void OnCancelBtnClick();

  QComboBox* OutCRXlatComboBox{};
  QComboBox* OutLFXlatComboBox{};
  QComboBox* InCRXlatComboBox{};
  QComboBox* InFXlatComboBox{};
  QPushButton* OKBtn{};
  QPushButton* CancelBtn{};

 protected:
  void OnOpening() override;

 private:
  TTerminalWin* terminal_{};
  bool firstShow_ = true;
};

// Placement of a dialog on its first show: at the main window's left edge, `below`
// pixels under its top.
void PlaceBelowMainWindow(QWidget* w, int below);
