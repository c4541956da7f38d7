#pragma once
// The progress window: steps the conversion in time slices on a form timer, shows the
// counts and sizes, and closes itself (and, in a job, the program) when done.
#include <cstdint>
#include <memory>

#include "common/ui/Menudlg.h"
#include "unpacker/Convdrv.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Whatever it took when it opened it gives back however it ends (OK, Cancel, Escape, its
// close box, the program's close).
class TImageConvertForm : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TImageConvertForm(QWidget* parent = nullptr);
  ~TImageConvertForm() override;

  void OnFormShow();
  void StartConversion();
  void OnFileConvertTimerTick();
  void OnCloseWinTimerTick();
  void OnFormClose();
  void RefreshDisplay();

  unpk::C_ConversionDriver* Driver() const { return driver_.get(); }
  bool Ended() const { return ended_; }

  QLineEdit* InputFileEdit;
  QLineEdit* SectorCntEdit;
  QLineEdit* LengthEdit;
  QLineEdit* FileTypeEdit;
  QLineEdit* PathEdit;
  QLabel* BFileLabel;
  QLineEdit* BFileEdit; QLineEdit* BFileSizeEdit; QLineEdit* BFileEpochsEdit;
  QLineEdit* EFileEdit; QLineEdit* EFileSizeEdit; QLineEdit* NavMsgsEdit;
  QLineEdit* SFileEdit; QLineEdit* SFileSizeEdit;
  QLineEdit* DFileEdit; QLineEdit* DFileSizeEdit; QLineEdit* EventMsgsEdit;
  QLineEdit* AlmFileEdit; QLineEdit* AlmSizeEdit; QLineEdit* AlmMsgsEdit;
  QLineEdit* MFileEdit; QLineEdit* MFileSizeEdit; QLineEdit* PhotoMsgsEdit;
  QLineEdit* TransSectCntEdit;
  QLabel* DoneLabel;
  QPushButton* CancelBtn;
  QTimer* CloseWinTimer;
  QTimer* FileConvertTimer;

 protected:
  void OnOpening() override;

 private:
  bool active_ = false;
  void End(bool complete);

  std::unique_ptr<unpk::C_ConversionDriver> driver_;
  std::int64_t startTick_ = 0, lastRefresh_ = 0;
  int closeCount_ = 0;
  bool inTick_ = false, placed_ = false, ended_ = false, closed_ = false;
};

extern TImageConvertForm* ImageConvertForm;
