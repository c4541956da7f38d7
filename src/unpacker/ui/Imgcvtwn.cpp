#include "unpacker/ui/Imgcvtwn.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/Clock.h"
#include "unpacker/ui/Mainform.h"

TImageConvertForm* ImageConvertForm = nullptr;

namespace {
constexpr std::int64_t kSliceMs = 250;

QLineEdit* Field(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  return e;
}
}  // namespace

TImageConvertForm::TImageConvertForm(QWidget* parent) : TMenuHoldDialog(parent) {
  ImageConvertForm = this;
  setObjectName("ImageConvertForm");
  setWindowTitle("Image Conversion Progress");
  auto* lay = new QVBoxLayout(this);
  auto* in = new QGroupBox(" Input File Information ", this);
  auto* ig = new QGridLayout(in);
  InputFileEdit = Field(in);
  SectorCntEdit = Field(in);
  LengthEdit = Field(in);
  FileTypeEdit = Field(in);
  ig->addWidget(new QLabel("Input File:", in), 0, 0);
  ig->addWidget(InputFileEdit, 0, 1, 1, 5);
  ig->addWidget(new QLabel("Sectors:", in), 1, 0);
  ig->addWidget(SectorCntEdit, 1, 1);
  ig->addWidget(new QLabel("Length:", in), 1, 2);
  ig->addWidget(LengthEdit, 1, 3);
  ig->addWidget(new QLabel("Type:", in), 1, 4);
  ig->addWidget(FileTypeEdit, 1, 5);
  lay->addWidget(in);
  auto* out = new QGroupBox(" Output File Information ", this);
  auto* og = new QGridLayout(out);
  PathEdit = Field(out);
  og->addWidget(new QLabel("Output Path:", out), 0, 0);
  og->addWidget(PathEdit, 0, 1, 1, 3);
  og->addWidget(new QLabel("Name", out), 1, 1);
  og->addWidget(new QLabel("Size", out), 1, 2);
  og->addWidget(new QLabel("Count", out), 1, 3);
  BFileLabel = new QLabel("B-File", out);
  struct Row { QLabel* label; QLineEdit** name; QLineEdit** size; QLineEdit** count; };
  QLineEdit* none = nullptr;
  (void)none;
  const Row rows[] = {
      {BFileLabel, &BFileEdit, &BFileSizeEdit, &BFileEpochsEdit},
      {new QLabel("E-File", out), &EFileEdit, &EFileSizeEdit, &NavMsgsEdit},
      {new QLabel("S-File", out), &SFileEdit, &SFileSizeEdit, nullptr},
      {new QLabel("D-File", out), &DFileEdit, &DFileSizeEdit, &EventMsgsEdit},
      {new QLabel("Almanac", out), &AlmFileEdit, &AlmSizeEdit, &AlmMsgsEdit},
      {new QLabel("M-File", out), &MFileEdit, &MFileSizeEdit, &PhotoMsgsEdit},
  };
  int r = 2;
  for (const Row& row : rows) {
    og->addWidget(row.label, r, 0);
    *row.name = Field(out);
    *row.size = Field(out);
    og->addWidget(*row.name, r, 1);
    og->addWidget(*row.size, r, 2);
    if (row.count) {
      *row.count = Field(out);
      og->addWidget(*row.count, r, 3);
    }
    ++r;
  }
  lay->addWidget(out);
  auto* st = new QGroupBox(" Conversion Status ", this);
  auto* sg = new QGridLayout(st);
  TransSectCntEdit = Field(st);
  DoneLabel = new QLabel(st);
  sg->addWidget(new QLabel("Sector:", st), 0, 0);
  sg->addWidget(TransSectCntEdit, 0, 1);
  sg->addWidget(DoneLabel, 0, 2);
  lay->addWidget(st);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setEnabled(false);
  lay->addWidget(CancelBtn);
  CloseWinTimer = new QTimer(this);
  CloseWinTimer->setInterval(100);
  FileConvertTimer = new QTimer(this);
  FileConvertTimer->setInterval(static_cast<int>(kSliceMs));
  connect(CloseWinTimer, &QTimer::timeout, this, [this] { OnCloseWinTimerTick(); });
  connect(FileConvertTimer, &QTimer::timeout, this, [this] { OnFileConvertTimerTick(); });
}

// The program is ending: nothing is given back to a main window that goes too.
TImageConvertForm::~TImageConvertForm() {
  DropHold();
  if (ImageConvertForm == this) ImageConvertForm = nullptr;
}

void TImageConvertForm::OnOpening() {
  // Minimising and restoring show the window again; only a real opening starts over.
  if (active_) return;
  active_ = true;
  OnFormShow();
  HoldUntilEnd([this] {
    active_ = false;
    OnFormClose();
  });
}

void TImageConvertForm::OnFormShow() {
  FileConvertTimer->stop();
  CloseWinTimer->stop();
  if (!placed_ && parentWidget()) {
    placed_ = true;
    const QRect g = parentWidget()->geometry();
    move(g.left(), g.top() + 40);
  }
  for (QLineEdit* e : findChildren<QLineEdit*>()) e->clear();
  lastRefresh_ = 0;
  closeCount_ = 0;
  ended_ = closed_ = inTick_ = false;
  StartConversion();
  CancelBtn->setEnabled(false);
  DoneLabel->clear();
  DoneLabel->hide();
  if (Mainfrm) Mainfrm->DisableMenus();
}

void TImageConvertForm::StartConversion() {
  startTick_ = plat::MonoMs();
  if (!Mainfrm) return;
  unpk::C_RIOFiles& f = Mainfrm->Files();
  driver_.reset();
  driver_ = std::make_unique<unpk::C_ConversionDriver>(f, *Mainfrm);
  driver_->commandLine = Mainfrm->Job();
  driver_->programName = QFileInfo(Mainfrm->ExeName()).completeBaseName().toStdString();
  if (!driver_->StartConversion()) {
    ended_ = true;
    if (Mainfrm->Job()) Mainfrm->SetJobResult(1);
    CloseWinTimer->start();
    return;
  }
  InputFileEdit->setText(QString::fromStdString(f.InputPath()));
  PathEdit->setText(QString::fromStdString(f.outputDir));
  BFileEdit->setText(QString::fromStdString(f.names[unpk::kOutB]));
  EFileEdit->setText(QString::fromStdString(f.names[unpk::kOutE]));
  SFileEdit->setText(QString::fromStdString(f.names[unpk::kOutS]));
  DFileEdit->setText(QString::fromStdString(f.names[unpk::kOutD]));
  AlmFileEdit->setText(QString::fromStdString(f.names[unpk::kOutA]));
  MFileEdit->setText(QString::fromStdString(f.names[unpk::kOutM]));
  startTick_ = plat::MonoMs();
  FileConvertTimer->setInterval(static_cast<int>(kSliceMs));
  FileConvertTimer->start();
}

void TImageConvertForm::RefreshDisplay() {
  if (!Mainfrm || !driver_) return;
  unpk::C_RIOFiles& f = Mainfrm->Files();
  if (f.Reader()) {
    // The reader runs ahead of the conversion; what it had read by the last record
    // taken is shown.
    const unpk::ReaderSnapshot& r = driver_->ReaderState();
    SectorCntEdit->setText(QString::number(r.sectors));
    LengthEdit->setText(QString::number(r.length));
    FileTypeEdit->setText(QString());
    TransSectCntEdit->setText(QString::number(r.sectorIndex));
    BFileEpochsEdit->setText(QString::number(r.timeTagged));
    NavMsgsEdit->setText(QString::number(r.ephemerides));
    EventMsgsEdit->setText(QString::number(r.events));
    AlmMsgsEdit->setText(QString::number(r.almanacs));
    PhotoMsgsEdit->setText(QString::number(r.photoMarks));
  }
  const bool positions = driver_->Positions() > 0;
  const int first = positions ? unpk::kOutC : unpk::kOutB;
  BFileLabel->setText(positions ? "C-File" : "B-File");
  BFileEdit->setText(QString::fromStdString(f.names[first]));
  BFileEdit->setToolTip(positions ? "Name of the output C-File" : "Name of the output B-File");
  auto size = [&](int k) {
    const auto s = f.OutputSize(k);
    return s ? QString::number(static_cast<qulonglong>(*s)) : QString("0");
  };
  BFileSizeEdit->setText(size(first));
  EFileSizeEdit->setText(size(unpk::kOutE));
  SFileSizeEdit->setText(size(unpk::kOutS));
  DFileSizeEdit->setText(size(unpk::kOutD));
  AlmSizeEdit->setText(size(unpk::kOutA));
  MFileSizeEdit->setText(size(unpk::kOutM));
}

void TImageConvertForm::OnFileConvertTimerTick() {
  if (inTick_ || !driver_ || ended_) return;
  inTick_ = true;
  const auto r = driver_->RunSlice(kSliceMs);
  if (r == unpk::C_ConversionDriver::SliceResult::More) {
    const std::int64_t now = plat::MonoMs();
    if (now - lastRefresh_ >= 100) {
      lastRefresh_ = now;
      RefreshDisplay();
      if (Mainfrm) Mainfrm->DisableMenus();
    }
    // The slice has already taken its 250 ms; the next one follows as soon as the
    // window's events are handled, so an unattended job never waits on the timer.
    FileConvertTimer->setInterval(0);
  } else {
    End(r == unpk::C_ConversionDriver::SliceResult::Complete);
  }
  inTick_ = false;
}

void TImageConvertForm::End(bool complete) {
  ended_ = true;
  FileConvertTimer->stop();
  if (complete) driver_->FinishNormal();
  else driver_->FinishError();
  const bool ok = complete && !driver_->WriteFailed();
  DoneLabel->setText(ok ? "Translation Complete" : "Translation Error");
  DoneLabel->setStyleSheet(ok ? "color: green" : "color: red");
  DoneLabel->show();
  RefreshDisplay();
  if (Mainfrm && Mainfrm->Job()) Mainfrm->SetJobResult(driver_->JobStatus());
  CloseWinTimer->start();
}

void TImageConvertForm::OnCloseWinTimerTick() {
  CancelBtn->setEnabled(false);
  if (plat::MonoMs() - startTick_ > 4999) {
    if (++closeCount_ >= 3) {
      CloseWinTimer->stop();
      close();
    }
  } else {
    closeCount_ = 0;
  }
}

void TImageConvertForm::OnFormClose() {
  if (closed_) return;
  closed_ = true;
  FileConvertTimer->stop();
  CloseWinTimer->stop();
  if (driver_) driver_->CloseFiles();
  else if (Mainfrm) Mainfrm->Files().CloseAll();
  if (!Mainfrm) return;
  Mainfrm->EnableMenus();
  if (Mainfrm->Job()) {
    Mainfrm->StartErrorTerminate();
    Mainfrm->close();
  }
}
