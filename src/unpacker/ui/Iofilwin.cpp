#include "unpacker/ui/Iofilwin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Selctdir.h"
#include "common/ui/Tmsg_win.h"
#include "platform/Clock.h"
#include "unpacker/ui/Imgcvtwn.h"
#include "unpacker/ui/Mainform.h"

TIOFilesForm* IOFilesForm = nullptr;

namespace {
const char* kNameLabels[] = {"B-File", "C-File", "E-File", "S-File", "D-File", "Almanac File", "M-File"};
}

TIOFilesForm::TIOFilesForm(QWidget* parent) : TMenuHoldDialog(parent) {
  IOFilesForm = this;
  setObjectName("IOFilesForm");
  setWindowTitle("rk40 File Conversion");
  auto* lay = new QVBoxLayout(this);
  auto* in = new QGroupBox(" Input File Information ", this);
  auto* ig = new QGridLayout(in);
  InputFileEdit = new QLineEdit(in);
  SectorCntEdit = new QLineEdit(in);
  LengthEdit = new QLineEdit(in);
  OrderedEdit = new QLineEdit(in);
  for (QLineEdit* e : {InputFileEdit, SectorCntEdit, LengthEdit, OrderedEdit}) e->setReadOnly(true);
  InBrowseBtn = new QPushButton("Browse...", in);
  ig->addWidget(new QLabel("Input File:", in), 0, 0);
  ig->addWidget(InputFileEdit, 0, 1, 1, 3);
  ig->addWidget(InBrowseBtn, 0, 4);
  ig->addWidget(new QLabel("Sectors:", in), 1, 0);
  ig->addWidget(SectorCntEdit, 1, 1);
  ig->addWidget(new QLabel("Length:", in), 1, 2);
  ig->addWidget(LengthEdit, 1, 3);
  ig->addWidget(new QLabel("Order:", in), 2, 0);
  ig->addWidget(OrderedEdit, 2, 1, 1, 3);
  lay->addWidget(in);
  auto* out = new QGroupBox(" Output File Information ", this);
  auto* og = new QGridLayout(out);
  PathEdit = new QLineEdit(out);
  PathEdit->setReadOnly(true);
  OutPathBrowseBtn = new QPushButton("Browse...", out);
  AutoNameButton = new QPushButton("Revert to Auto Names", out);
  og->addWidget(new QLabel("Output Path:", out), 0, 0);
  og->addWidget(PathEdit, 0, 1);
  og->addWidget(OutPathBrowseBtn, 0, 2);
  for (int i = 0; i < unpk::kOutCount - 1; ++i) {
    NameEdits[i] = new QLineEdit(out);
    NameEdits[i]->setMaxLength(20);
    og->addWidget(new QLabel(kNameLabels[i], out), i + 1, 0);
    og->addWidget(NameEdits[i], i + 1, 1);
    QLineEdit* e = NameEdits[i];
    connect(e, &QLineEdit::textEdited, this, [e](const QString& t) {
      const int pos = e->cursorPosition();
      e->setText(t.toUpper());
      e->setCursorPosition(pos);
    });
    connect(e, &QLineEdit::editingFinished, this, [this, i] {
      if (CancelBtn->hasFocus()) return;
      NameEditExit(i);
    });
  }
  og->addWidget(AutoNameButton, unpk::kOutCount, 1);
  lay->addWidget(out);
  auto* row = new QHBoxLayout();
  ConvertBtn = new QPushButton("Convert", this);
  CancelBtn = new QPushButton("Cancel", this);
  row->addStretch();
  row->addWidget(ConvertBtn);
  row->addWidget(CancelBtn);
  lay->addLayout(row);
  AutoRunTimer = new QTimer(this);
  AutoRunTimer->setInterval(200);
  connect(AutoRunTimer, &QTimer::timeout, this, [this] { OnAutoRunTimerTick(); });
  connect(InBrowseBtn, &QPushButton::clicked, this, [this] { OnInBrowseBtnClick(); });
  connect(OutPathBrowseBtn, &QPushButton::clicked, this, [this] { OutPathBrowseBtnClick(); });
  connect(AutoNameButton, &QPushButton::clicked, this, [this] { OnAutoNameButtonClick(); });
  connect(ConvertBtn, &QPushButton::clicked, this, [this] { OnConvertBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
}

// The program is ending: nothing is given back to a main window that goes too.
TIOFilesForm::~TIOFilesForm() { DropHold(); }

void TIOFilesForm::OnOpening() {
  // Minimising and restoring show the window again; only a real opening starts over.
  if (active_) return;
  active_ = true;
  OnFormShow();
  HoldUntilEnd([this] {
    active_ = false;
    OnFormClose();
  });
}

QString TIOFilesForm::OrderText(int score, bool sorted) {
  if (score < 7) return "Disordered (likey not a U-File)";
  if (score == 7) return "Mostly Disordered (may not be U-File)";
  if (score < 10) return sorted ? "Out of order (will be sorted)" : "Out of order (will not be sorted)";
  return "Sorted";
}

bool TIOFilesForm::ValidOutputName(const QString& name) {
  if (name.isEmpty()) return false;
  bool allDots = true;
  for (QChar c : name) {
    const char a = c.toLatin1();
    const bool ok = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z') || (a >= '0' && a <= '9') || a == '.' || a == '_';
    if (!ok) return false;
    if (a != '.') allDots = false;
  }
  // "." and ".." would name the directory or its parent, not a file in it.
  return !allDots;
}

void TIOFilesForm::ResetSets() {
  if (Mainfrm) Mainfrm->Files().CloseAll();
  auto_.CloseAll();
  inputChosen_ = namesEdited_ = false;
  if (Mainfrm) {
    for (unpk::C_RIOFiles* s : {&Mainfrm->Files(), &auto_}) {
      s->outputDir = Mainfrm->Settings().outputPath;
      s->inputDir = Mainfrm->Settings().lastWorkDir;
    }
  }
}

void TIOFilesForm::ClearInputDisplay() {
  InputFileEdit->clear();
  SectorCntEdit->clear();
  LengthEdit->clear();
  OrderedEdit->clear();
}

void TIOFilesForm::UpdateControls() {
  if (!Mainfrm) return;
  unpk::C_RIOFiles& m = Mainfrm->Files();
  PathEdit->setText(QString::fromStdString(m.outputDir));
  for (int i = 0; i < unpk::kOutCount - 1; ++i) {
    NameEdits[i]->setText(QString::fromStdString(m.names[i]));
    NameEdits[i]->setEnabled(inputChosen_);
  }
  const bool job = Mainfrm->Job();
  OutPathBrowseBtn->setEnabled(inputChosen_ && !job);
  ConvertBtn->setEnabled(inputChosen_ && !job);
  AutoNameButton->setEnabled(inputChosen_ && namesEdited_ && !job);
}

void TIOFilesForm::OnFormShow() {
  AutoRunTimer->stop();
  // The dialog hands its file set over to the conversion; while that runs there is
  // nothing to choose here, and resetting the set would pull it from under the job.
  if (Mainfrm && Mainfrm->Files().Converting()) {
    QTimer::singleShot(0, this, [this] {
      active_ = false;
      hide();
    });
    return;
  }
  closing_ = false;
  if (!placed_ && parentWidget()) {
    placed_ = true;
    const QRect g = parentWidget()->geometry();
    move(g.left(), g.top() + 40);
  }
  ResetSets();
  UpdateControls();
  ClearInputDisplay();
  if (Mainfrm && Mainfrm->Job()) {
    InBrowseBtn->setEnabled(false);
    OutPathBrowseBtn->setEnabled(false);
    AutoNameButton->setEnabled(false);
    ConvertBtn->setEnabled(false);
    AutoRunTimer->start();
  } else {
    InBrowseBtn->setEnabled(true);
  }
}

void TIOFilesForm::OnAutoRunTimerTick() {
  AutoRunTimer->stop();
  OnInBrowseBtnClick();
}

void TIOFilesForm::Fail(const QString& scanError) {
  const bool job = Mainfrm->Job();
  if (!scanError.isEmpty()) {
    const QString text = QString("The Rk image reader returned the following error:\n\n  %1\n").arg(scanError);
    if (job) {
      Mainfrm->ShowAlert(6, 3, 30000, text.toStdString());
      plat::SleepMs(600);
    } else {
      dlg::Message(this, text, "ERROR: U-File Scan Error", dlg::Icon::Error);
    }
  }
  ResetSets();
  UpdateControls();
  if (job) {
    Mainfrm->SetJobResult(1);
    Mainfrm->StartErrorTerminate();
    close();
  }
}

void TIOFilesForm::OnInBrowseBtnClick() {
  if (!Mainfrm) return;
  const bool job = Mainfrm->Job();
  const unpk::CommandLine& cl = Mainfrm->Cmd();
  std::string path;
  if (job) {
    path = cl.uFile;
  } else {
    const std::string dir = Mainfrm->Files().inputDir;
    const QString start = CheckDirectoryExists(dir) ? QString::fromStdString(dir) : QString();
    const QString chosen = dlg::Current().OpenFile(this, "Select Input Image File", start,
                                                    "Image Files (U*.* u*.*);;All Files (*)");
    if (chosen.isEmpty()) return;
    if (inputChosen_) ResetSets();
    path = chosen.toStdString();
  }
  const std::filesystem::path p(path);
  const std::string dir = p.parent_path().string(), name = p.filename().string();
  if (!dir.empty()) Mainfrm->Settings().lastWorkDir = dir;
  unpk::C_RIOFiles& m = Mainfrm->Files();
  for (unpk::C_RIOFiles* s : {&m, &auto_}) {
    s->inputDir = dir;
    s->inputName = name;
  }
  const std::string* templ = (job && cl.templateGiven) ? &cl.templ : nullptr;
  m.MakeOutputNames(!job, templ, Mainfrm);
  for (int k = 0; k < unpk::kOutCount; ++k) auto_.names[k] = m.names[k];
  inputChosen_ = true;
  namesEdited_ = false;
  UpdateControls();
  if (!m.OpenInput(*Mainfrm)) {
    Fail(QString());
    return;
  }
  const bool quiet = job && cl.minimise;
  if (!quiet && TimedMsgWin) TimedMsgWin->ShowTimedMessage("Performing preliminary scan of the input U-File.\r\n", "Please Wait", 0);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool disordered = false;
  const bool scanned = m.Reader()->PreScan(disordered);
  QApplication::restoreOverrideCursor();
  if (!quiet && TimedMsgWin && TimedMsgWin->isVisible()) TimedMsgWin->close();
  if (!scanned) {
    Fail(QString::fromUtf8(unpk::C_RkFileReader::GetErrorText(m.Reader()->TakeError())));
    return;
  }
  long sectors = 0, length = 0, index = 0;
  int score = 10;
  m.Reader()->GetScanInfo(sectors, length, score, index);
  bool sorted = false;
  if (disordered) {
    if (job) {
      const char* text = score > 7
          ? "U-File pre-scan indicates that the input file appears to\nbe out of order.  This program will attempt to translate\nthe file anyway.\n"
          : score == 7
              ? "U-File pre-scan indicates that the input file may not be a\nU-File (as it is very much out of order).  However, this\nprogram will attempt to translate the file."
              : "U-File pre-scan indicates that the input file is most\nlikely NOT a U-File (as it is highly out of order).  However,\nthis program will attempt to translate the file.";
      Mainfrm->ShowAlert(6, 2, 10000, text);
    } else {
      const char* text = score > 7
          ? "U-File pre-scan indicates that the input file appears to\nbe out of order.  Would you like the sectors sorted before\nattempting to translate the file?\n\n"
          : score == 7
              ? "U-File pre-scan indicates that the input file may not be a\nU-File (as it if very much out of order).  However, you can\nstill attempt to translate the file.\n\nWould you like to sort the file before translation?"
              : "U-File pre-scan indicates that the input file is most\nlikely NOT a U-File (as if is highly out of order).  However,\nyou still can attempt to translate the file.\n\nWould you like to sort the file before translation?";
      if (dlg::AskYesNo(this, text, "U-File Scan Warning")) {
        m.Reader()->SortSectors();
        sorted = true;
      }
    }
  }
  InputFileEdit->setText(QString::fromStdString(m.InputPath()));
  SectorCntEdit->setText(QString::number(sectors));
  LengthEdit->setText(QString::number(length));
  OrderedEdit->setText(OrderText(score, sorted));
  if (job) OnConvertBtnClick();
}

void TIOFilesForm::OutPathBrowseBtnClick() {
  if (!Mainfrm) return;
  if (!SelectDir) SelectDir = new TSelectDir(Mainfrm);
  setEnabled(false);
  SelectDir->ShowSelectDirectory(
      this, "Select Output File Path",
      [this](bool accepted, const QString& path) {
        if (accepted && !path.isEmpty()) {
          Mainfrm->Files().outputDir = path.toStdString();
          auto_.outputDir = path.toStdString();
          UpdateControls();
        }
        setEnabled(true);
      },
      nullptr, QString::fromStdString(Mainfrm->Files().outputDir));
}

void TIOFilesForm::NameEditExit(int kind) {
  if (!Mainfrm || kind < 0 || kind >= unpk::kOutCount - 1) return;
  const QString name = NameEdits[kind]->text();
  if (!ValidOutputName(name)) {
    static const char* kMsgs[] = {"Illegal character(s) in B-File name.", "Illegal character(s) in C-File name.",
                                  "Illegal character(s) in E-File name.", "Illegal character(s) in S-File name.",
                                  "Illegal character(s) in D-File name.", "Illegal character(s) in Almanac File name.",
                                  "Illegal character(s) in M-File name."};
    dlg::Message(this, kMsgs[kind], "ERROR: Data Entry Error", dlg::Icon::Error);
    NameEdits[kind]->setFocus();
    return;
  }
  unpk::C_RIOFiles& m = Mainfrm->Files();
  m.names[kind] = name.toStdString();
  namesEdited_ = false;
  for (int k = 0; k < unpk::kOutCount; ++k)
    if (m.names[k] != auto_.names[k]) namesEdited_ = true;
  UpdateControls();
}

void TIOFilesForm::OnAutoNameButtonClick() {
  if (!Mainfrm) return;
  for (int k = 0; k < unpk::kOutCount; ++k) Mainfrm->Files().names[k] = auto_.names[k];
  namesEdited_ = false;
  UpdateControls();
}

void TIOFilesForm::OnConvertBtnClick() {
  if (!Mainfrm) return;
  unpk::C_RIOFiles& m = Mainfrm->Files();
  QString list;
  int count = 0;
  for (int k = 0; k < unpk::kOutCount - 1; ++k) {
    if (!m.names[k].empty() && m.OutputExists(m.names[k])) {
      list += "     " + QString::fromStdString(m.names[k]) + "\n";
      ++count;
    }
  }
  if (count > 0 && !Mainfrm->Job()) {
    const QString text = count == 1
        ? QString("The following file already exists:\n\n%1\nDo you want to overwrite it?").arg(list)
        : QString("The following files already exists:\n\n%1\nDo you want to overwrite them?").arg(list);
    if (!dlg::AskYesNo(this, text, "Existing Output File(s)")) return;
  }
  // This dialog ends first: its end gives the menus back, and the progress window takes them
  // for as long as it shows (shown first, it lost them to this dialog's end at once).
  close();
  if (ImageConvertForm) ImageConvertForm->show();
}

void TIOFilesForm::OnCancelBtnClick() {
  if (Mainfrm) Mainfrm->EnableMenus();
  close();
}

void TIOFilesForm::OnFormClose() {
  if (closing_) return;
  closing_ = true;
  AutoRunTimer->stop();
  if (Mainfrm) Mainfrm->EnableMenus();
  auto_.CloseAll();
}
