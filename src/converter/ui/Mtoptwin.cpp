#include "converter/ui/Mtoptwin.h"

#include <QApplication>
#include <QShowEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "common/ui/Winutil.h"
#include "common/Gnsstime.h"
#include "common/ui/Dialogs.h"
#include "converter/Cnvsetng.h"
#include "converter/ui/Forms.h"
#include "converter/ui/Mainform.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace fs = std::filesystem;

namespace {
std::string S(const QLineEdit* e) { return e->text().trimmed().toStdString(); }
QLineEdit* Edit(QWidget* p, int n) {
  auto* e = new QLineEdit(p);
  e->setMaxLength(n);
  return e;
}
}  // namespace

std::string TRINEXMetFileOptWin::BuildMetName(const std::string& dir, int dayOfYear, int year,
                                              const std::string& site, char session) {
  return ::BuildMetName(fs::path(dir), dayOfYear, year, site, session);
}

TRINEXMetFileOptWin::TRINEXMetFileOptWin(TMainfrm* main) : TMenuHoldDialog(nullptr), main_(main) {
  setWindowTitle("RINEX Meteorological File Selection");
  auto* lay = new QVBoxLayout(this);
  auto* source = new QGroupBox(" Source Meteorological File ", this);
  auto* inRow = new QHBoxLayout(source);
  InMetFileEdit = new QLineEdit(source);
  InMetFileEdit->setMinimumWidth(360);
  InMetFileEdit->setToolTip("NMEA met log or D-file to convert");
  IntMetFileBrowseBtn = new QPushButton("Browse...", source);
  inRow->addWidget(InMetFileEdit);
  inRow->addWidget(IntMetFileBrowseBtn);
  lay->addWidget(source);
  auto* start = new QGroupBox(" Start Day of Data ", this);
  auto* sf = new QFormLayout(start);
  GPSWkEdit = Edit(start, 5);
  GPSWkSecEdit = Edit(start, 10);
  YearEdit = Edit(start, 5);
  MonthEdit = Edit(start, 3);
  DayEdit = Edit(start, 3);
  sf->addRow("GPS Week:", GPSWkEdit);
  sf->addRow("GPS Week Seconds:", GPSWkSecEdit);
  sf->addRow("Year:", YearEdit);
  sf->addRow("Month:", MonthEdit);
  sf->addRow("Day:", DayEdit);
  lay->addWidget(start);
  auto* leap = new QFormLayout;
  UTCtoGPSEdit = Edit(this, 3);
  leap->addRow("Leap Seconds (UTC To GPS): ", UTCtoGPSEdit);
  lay->addLayout(leap);
  auto* target = new QGroupBox(" Target RINEX File ", this);
  auto* tr = new QHBoxLayout(target);
  OutMetFileEdit = new QLineEdit(target);
  DestMetBrowseBtn = new QPushButton("Browse...", target);
  tr->addWidget(OutMetFileEdit);
  tr->addWidget(DestMetBrowseBtn);
  lay->addWidget(target);
  AddOkCancelRow(this, lay, OKBtn, CancelBtn);
  auto onExit = [this](QLineEdit* e, auto handler) {
    connect(e, &QLineEdit::editingFinished, this, [this, handler] {
      if (QApplication::focusWidget() != CancelBtn) (this->*handler)();
    });
  };
  connect(InMetFileEdit, &QLineEdit::editingFinished, this, [this] { OnInMetNameEditExit(); });
  onExit(GPSWkEdit, &TRINEXMetFileOptWin::OnGPSWkEditExit);
  onExit(GPSWkSecEdit, &TRINEXMetFileOptWin::OnGPSWkSecEditExit);
  onExit(YearEdit, &TRINEXMetFileOptWin::OnYearEditExit);
  onExit(MonthEdit, &TRINEXMetFileOptWin::OnMonthEditExit);
  onExit(DayEdit, &TRINEXMetFileOptWin::OnDayEditExit);
  onExit(UTCtoGPSEdit, &TRINEXMetFileOptWin::UTCtoGPSEditExit);
  connect(IntMetFileBrowseBtn, &QPushButton::clicked, this, [this] { OnIntMetFileBrowseBtnClick(); });
  connect(DestMetBrowseBtn, &QPushButton::clicked, this, [this] { OnDestMetBrowseBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
}

// The program is ending: nothing is given back to a main window that goes too.
TRINEXMetFileOptWin::~TRINEXMetFileOptWin() { DropHold(); }

void TRINEXMetFileOptWin::OnOpening() {
  OnWinShow();
  main_->DisableMenus();
  HoldUntilEnd([this] { OnWinClose(); });
}

void TRINEXMetFileOptWin::Refill() {
  InMetFileEdit->setText(QString::fromStdString(in_));
  OutMetFileEdit->setText(QString::fromStdString(out_));
  GPSWkEdit->setText(QString::number(startWeek));
  GPSWkSecEdit->setText(QString::number(startSeconds));
  YearEdit->setText(QString::number(year));
  MonthEdit->setText(QString::number(month));
  DayEdit->setText(QString::number(day));
  UTCtoGPSEdit->setText(QString::asprintf("%.0lf", leapSeconds));
}

void TRINEXMetFileOptWin::CalendarFromWeek() {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  GpsTimeToCalendar(startWeek, startSeconds + 1e-9, y, mo, d, h, mi, s);
  year = y;
  month = mo;
  day = d;
}

void TRINEXMetFileOptWin::WeekFromCalendar() {
  int w = 0;
  double s = 0;
  CalendarToGpsTime(year, month, day, 0, 0, 0.0, w, s);
  startWeek = w;
  startSeconds = static_cast<std::int32_t>(std::floor(s + 0.5));
}

void TRINEXMetFileOptWin::OnWinShow() {
  plat::CalendarTime t = plat::LocalTimeOf(plat::WallNow());
  year = t.year < 200 ? t.year + 1900 : t.year;
  if (year < 1970) year += 100;
  month = t.month;
  day = t.day;
  int w = 0;
  double s = 0;
  CalendarToGpsTime(year, month, day, 0, 0, 0.1, w, s);
  startWeek = w;
  startSeconds = static_cast<std::int32_t>(std::floor(s + 0.5));
  leapSeconds = GetMetUtc2Gps();
  session = 'A';
  if (!placed_) {
    placed_ = true;
    winutil::MoveFrameTo(this, QPoint(main_->geometry().left(), main_->geometry().top() + 20));
  }
  Refill();
  if (!in_.empty()) InputEntered(in_, true);
  handedOver_ = false;
}

void TRINEXMetFileOptWin::OnWinClose() {
  if (!handedOver_) main_->EnableMenus();
}

void TRINEXMetFileOptWin::InputEntered(const std::string& name, bool parseName) {
  std::error_code ec;
  if (name.empty() || !fs::is_regular_file(name, ec)) return;
  const std::string site = MetSiteFromSettings();
  in_ = name;
  const fs::path p(name);
  const std::string part = p.stem().string();
  std::string ext = p.extension().string();
  if (!ext.empty()) ext = ext.substr(1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (parseName && part.size() == 6 && std::isalpha(static_cast<unsigned char>(part[0])) &&
      std::all_of(part.begin() + 1, part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
      ext == "NMA") {
    session = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    const int yy = std::stoi(part.substr(1, 2));
    const int doy = std::stoi(part.substr(3, 3));
    const int fullYear = yy < 70 ? 2000 + yy : 1900 + yy;
    int w = 0;
    double s = 0;
    YearDoyToGpsTime(fullYear, doy, 0, 0, 0.0, w, s);
    startWeek = w;
    startSeconds = static_cast<std::int32_t>(std::floor(s + 0.5));
    CalendarFromWeek();
  }
  int y = 0, doy = 0, h = 0, mi = 0;
  double s = 0;
  GpsTimeToYearDoy(startWeek, startSeconds + 1e-9, y, doy, h, mi, s);
  out_ = BuildMetName(p.parent_path().string(), doy, y, site, session);
  Refill();
}

void TRINEXMetFileOptWin::OnInMetNameEditExit() { InputEntered(S(InMetFileEdit), true); }

bool TRINEXMetFileOptWin::Refuse(const char* text, QLineEdit* e) {
  dlg::Message(this, text, "Data Entry Error", dlg::Icon::Error);
  e->setFocus();
  return false;
}

bool TRINEXMetFileOptWin::OnGPSWkEditExit() {
  auto v = plat::ParseInteger(S(GPSWkEdit));
  if (!v || *v < 0)
    return Refuse("Illegal value for the start GPS week of the\nmeteorological data.", GPSWkEdit);
  startWeek = static_cast<std::int32_t>(*v);
  CalendarFromWeek();
  InputEntered(in_, false);
  Refill();
  return true;
}

bool TRINEXMetFileOptWin::OnGPSWkSecEditExit() {
  auto v = plat::ParseInteger(S(GPSWkSecEdit));
  if (!v || *v < 0 || *v > 604800)
    return Refuse("Illegal value for the start GPS Week Seconds\nof the meteorological data.",
                  GPSWkSecEdit);
  startSeconds = static_cast<std::int32_t>(*v);
  CalendarFromWeek();
  InputEntered(in_, false);
  Refill();
  return true;
}

bool TRINEXMetFileOptWin::OnYearEditExit() {
  auto v = plat::ParseInteger(S(YearEdit));
  if (!v || *v < 1970 || *v > 2069)
    return Refuse("Illegal value for the start year of the\nmeteorological data.", YearEdit);
  year = static_cast<std::int32_t>(*v);
  WeekFromCalendar();
  InputEntered(in_, false);
  Refill();
  return true;
}

bool TRINEXMetFileOptWin::OnMonthEditExit() {
  auto v = plat::ParseInteger(S(MonthEdit));
  if (!v || *v < 1 || *v > 12)
    return Refuse("Illegal value for the start month of the\nmeteorological data.", MonthEdit);
  month = static_cast<std::int32_t>(*v);
  WeekFromCalendar();
  InputEntered(in_, false);
  Refill();
  return true;
}

bool TRINEXMetFileOptWin::OnDayEditExit() {
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  auto v = plat::ParseInteger(S(DayEdit));
  int limit = month >= 1 && month <= 12 ? kDays[month - 1] : 31;
  if (month == 2 && year % 4 != 0) limit = 28;
  if (!v || *v < 1 || *v > limit)
    return Refuse("Illegal value for the start day of the\nmeteorological data.", DayEdit);
  day = static_cast<std::int32_t>(*v);
  WeekFromCalendar();
  InputEntered(in_, false);
  Refill();
  return true;
}

bool TRINEXMetFileOptWin::UTCtoGPSEditExit() {
  auto v = plat::ParseInteger(S(UTCtoGPSEdit));
  if (!v || *v < 1 || *v > 30) return Refuse("Illegal value for UTC to GPS leap seconds.", UTCtoGPSEdit);
  leapSeconds = static_cast<double>(*v);
  return true;
}

void TRINEXMetFileOptWin::OnIntMetFileBrowseBtnClick() {
  const QString f = dlg::Current().OpenFile(
      this, "Select Source Meteorological", QString::fromStdString(fs::path(S(InMetFileEdit)).parent_path().string()),
      "NMEA files (*.nma *.NMA);;D-Files (d*.* D*.*);;All Files (*)");
  if (!f.isEmpty()) InputEntered(f.toStdString(), true);
}

void TRINEXMetFileOptWin::OnDestMetBrowseBtnClick() {
  const QString f = dlg::Current().SaveFile(
      this, "Select Target RINEX Meteorological File",
      QString::fromStdString(fs::path(S(OutMetFileEdit)).parent_path().string()),
      "Met Files (*.??M);;All Files (*)");
  if (f.isEmpty()) return;
  out_ = f.toStdString();
  OutMetFileEdit->setText(f);
}

void TRINEXMetFileOptWin::OnOKBtnClick() {
  // The leap seconds come from the settings and may never have been left as an edit.
  if (!UTCtoGPSEditExit()) return;
  in_ = S(InMetFileEdit);
  out_ = S(OutMetFileEdit);
  std::error_code ec;
  if (!out_.empty() && fs::exists(out_, ec) &&
      !dlg::AskYesNo(this,
                     QString::asprintf("%s\n\nOverwrite the existing RINEX Meteorological File?",
                                       out_.c_str()),
                     "File Already Exists")) {
    InMetFileEdit->setFocus();
    return;
  }
  ConverterJob& job = main_->Job();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = job.OpenMetFiles(in_, out_);
  QApplication::restoreOverrideCursor();
  if (!ok) return;
  main_->DisableMenus();
  job.metStartWeek = startWeek;
  job.metStartSeconds = startSeconds;
  job.metUtcToGps = leapSeconds;
  SetMetUtc2Gps(leapSeconds);
  ShowMetHeaderEditor(*main_);
  handedOver_ = true;
  close();
}

void TRINEXMetFileOptWin::OnCancelBtnClick() { close(); }
