#pragma once
// Meteorological file selection: input met file, the start day of its data, the UTC to
// GPS leap seconds and the RINEX met file; OK hands over to the met header editor.
#include <cstdint>
#include <string>

#include "common/ui/Menudlg.h"

class QLineEdit;
class QPushButton;
class TMainfrm;

// It holds the main window's menus while it shows, and gives them back however it ends
// unless its OK handed them on to the met header editor.
class TRINEXMetFileOptWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TRINEXMetFileOptWin(TMainfrm* main);
  ~TRINEXMetFileOptWin() override;

  // The output met name (drive and directory, day of year, year, site, session).
  static std::string BuildMetName(const std::string& dir, int dayOfYear, int year,
                                  const std::string& site, char session);

  void OnWinShow();
  void OnWinClose();
  void OnInMetNameEditExit();
  bool OnGPSWkEditExit();
  bool OnGPSWkSecEditExit();
  bool OnYearEditExit();
  bool OnMonthEditExit();
  bool OnDayEditExit();
  bool UTCtoGPSEditExit();
  void OnIntMetFileBrowseBtnClick();
  void OnDestMetBrowseBtnClick();
  void OnOKBtnClick();
  void OnCancelBtnClick();

  bool HandedOver() const { return handedOver_; }
  std::int32_t startWeek = 0, startSeconds = 0, year = 0, month = 0, day = 0;
  double leapSeconds = 0;
  char session = 'A';

  QLineEdit *InMetFileEdit, *GPSWkEdit, *GPSWkSecEdit, *YearEdit, *MonthEdit, *DayEdit;
  QLineEdit *UTCtoGPSEdit, *OutMetFileEdit;
  QPushButton *IntMetFileBrowseBtn, *DestMetBrowseBtn, *OKBtn, *CancelBtn;

 protected:
  void OnOpening() override;

 private:
  void InputEntered(const std::string& name, bool parseName);
  void Refill();
  void CalendarFromWeek();
  void WeekFromCalendar();
  bool Refuse(const char* text, QLineEdit* e);
  TMainfrm* main_;
  std::string in_, out_;
  bool placed_ = false;
  bool handedOver_ = false;
};
