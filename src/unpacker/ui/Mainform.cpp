#include "unpacker/ui/Mainform.h"

#include "common/ui/Clhlpwin.h"
#include "common/ui/Winutil.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

#include "common/Utility.h"
#include "common/ui/Aboutwin.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Dialogs.h"
#include "unpacker/ui/Imgcvtwn.h"
#include "unpacker/ui/Iofilwin.h"
#include "unpacker/ui/Outpthwn.h"

TMainfrm* Mainfrm = nullptr;

namespace {

dlg::Icon ToIcon(unpk::BoxIcon i) {
  switch (i) {
    case unpk::BoxIcon::Information: return dlg::Icon::Information;
    case unpk::BoxIcon::Warning: return dlg::Icon::Warning;
    case unpk::BoxIcon::Stop: return dlg::Icon::Error;
    case unpk::BoxIcon::Question: return dlg::Icon::Question;
  }
  return dlg::Icon::None;
}

}  // namespace

TMainfrm::TMainfrm(const std::vector<std::string>& args, const QString& programDir, const QString& exeName)
    : QMainWindow(nullptr), args_(args), programDir_(programDir), exeName_(exeName) {
  Mainfrm = this;
  host::Install(this);
  setObjectName("Mainfrm");
  setWindowTitle("Kelbrun Rk40 Image File Unpack Program");
  resize(760, 520);
  Client = new QMdiArea(this);
  setCentralWidget(Client);
  FileMenu = menuBar()->addMenu("&File");
  ConvertItem = FileMenu->addAction("&Convert", this, [this] { OnConvertMenuClick(); });
  OutputPathItem = FileMenu->addAction("&Output Path", this, [this] { OnOutputPathMenuClick(); });
  HelpMenu = menuBar()->addMenu("&Help");
  AboutItem = HelpMenu->addAction("&About", this, [this] { OnAboutMenuClick(); });
  CmdLineItem = HelpMenu->addAction("&Command-Line Options", this, [this] { OnCmdLineOptionsMenuClick(); });
  ErrorTerminateTimer = new QTimer(this);
  ErrorTerminateTimer->setInterval(200);
  connect(ErrorTerminateTimer, &QTimer::timeout, this, [this] { OnErrorTerminateTimerTick(); });
  MinimizeTimer = new QTimer(this);
  MinimizeTimer->setInterval(200);
  connect(MinimizeTimer, &QTimer::timeout, this, [this] { OnMinimizeTimerTick(); });

  settings_.SetDefaults(programDir_.toStdString());
  writeSettings_ = true;
  // Read early so that a job's start-up notices never wait on an operator.
  cmdOk_ = unpk::ParseCommandLine(args_, cmd_);
  for (const QString& m : dlg::MissingFontMessages())
    StartupMessage(m, dlg::kMissingFontCaption, dlg::Icon::Warning);
  const QString base = QFileInfo(exeName_).completeBaseName();
  iniPath_ = QString::fromStdString((std::filesystem::path(programDir_.toStdString()) / (base.toStdString() + ".INI")).string());
  bmpPath_ = QString::fromStdString((std::filesystem::path(programDir_.toStdString()) / (base.toStdString() + ".BMP")).string());
  LoadSettingsAtStart();
  LoadBackground();
}

TMainfrm::~TMainfrm() {
  host::Install(nullptr);
  if (Mainfrm == this) Mainfrm = nullptr;
}

void TMainfrm::SetForms(TIOFilesForm* io, TImageConvertForm* conv, TOutPathForm* out) {
  io_ = io;
  conv_ = conv;
  out_ = out;
}

void TMainfrm::LoadSettingsAtStart() {
  const QString base = QFileInfo(exeName_).completeBaseName();
  const int r = unpk::LoadSettings(settings_, iniPath_.toStdString());
  if (r < 0) {
    StartupMessage(QString("A default set of parameters will be used and written the file %1.INI.").arg(base),
                   "ERROR: Could not open configuration (.INI) file.", dlg::Icon::Error);
    FreeConfigLines();
    unpk::SaveSettings(settings_, iniPath_.toStdString(), base.toStdString() + ".EXE");
  } else if (r > 0 && cmd_.job) {
    // A job never writes the settings back, so the file stays as it is.
    StartupMessage(QString("The configuration file (%1.INI) contains erroneous data.\n").arg(base),
                   "ERROR in reading configuration file.", dlg::Icon::Error);
    writeSettings_ = false;
  } else if (r > 0) {
    const bool yes = dlg::AskYesNo(
        this,
        QString("The configuration file (%1.INI) contains erroneous data.\n\nWould you like to overwrite the configuration file using\nvalid parameters?\n\n").arg(base),
        "ERROR in reading configuration file.");
    if (yes) {
      FreeConfigLines();
      unpk::SaveSettings(settings_, iniPath_.toStdString(), base.toStdString() + ".EXE");
    } else {
      writeSettings_ = false;
    }
  }
}

void TMainfrm::StartupMessage(const QString& text, const QString& caption, dlg::Icon icon) {
  if (cmd_.job) deferred_.push_back(text.toStdString());
  else dlg::Message(this, text, caption, icon);
}

void TMainfrm::LoadBackground() {
  if (!settings_.showBmp) return;
  QPixmap pic(bmpPath_);
  if (pic.isNull()) return;
  Client->setBackground(QBrush(pic));
}

void TMainfrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shown_) {
    shown_ = true;
    // Before the window manager maps the window; the rest of the first show after it.
    PlaceMainWindow();
    QTimer::singleShot(0, this, [this] { OnFormShow(); });
  }
}

void TMainfrm::PlaceMainWindow() {
  if (placed_) return;
  placed_ = true;
  winutil::RestorePlacement(this, settings_.mainWin);
}

void TMainfrm::MessageBox(const std::string& text, const std::string& caption, unpk::BoxIcon icon) {
  // Nobody answers a message box during a job: it becomes an alert that closes itself.
  if (cmd_.job) {
    ShowAlert(6, 3, 15000, text);
    return;
  }
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(caption), ToIcon(icon));
}

void TMainfrm::ShowAlert(int slot, int level, int durationMs, const std::string& text) {
  if (slot == slots_.AllSlots()) {
    slots_.Show(slot, level, durationMs, text);
    if (level >= 2) QApplication::beep();
    return;
  }
  if (slot < 0 || slot >= slots_.Count()) return;
  if (level >= 2) {
    // Also for a terminal or a script: it sees every alert, even one whose slot's
    // window still shows an earlier text.
    const std::string line = unpk::AlertLine(QFileInfo(exeName_).completeBaseName().toStdString(), level, text);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  slots_.Show(slot, level, durationMs, text);
  if (slots_.Highest() >= 2) QApplication::beep();
}

TAlertWin* TMainfrm::OpenAlertWindow(int slot, int level, int durationMs, const std::string& text) {
  auto* win = new TAlertWin(this);
  win->ShowAlert(slot, level, durationMs, QString::fromStdString(text));
  win->show();
  if (cmd_.job && cmd_.minimise) {
    MinimizeTimer->stop();
    minimised_ = false;
    // Only windows on screen come back: a closed one only carries the state, and
    // showing it again would rerun its show handler in the middle of the job.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isMinimized()) continue;
      if (top->isVisible()) top->showNormal();
      else top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    }
  }
  return win;
}

// The window frees itself once its close has run.
bool TMainfrm::AlertWindowClosing(const TAlertWin* window) const { return window->IsClosing(); }

void TMainfrm::FreeAlertWindow(TAlertWin* window) {
  if (!window->IsClosing()) window->CloseByOwner();
}

void TMainfrm::CloseAlertWindow(TAlertWin* window) { slots_.CloseWindow(window); }

void TMainfrm::DisableMenus() {
  FileMenu->setEnabled(false);
  HelpMenu->setEnabled(false);
}

void TMainfrm::EnableMenus() {
  FileMenu->setEnabled(true);
  HelpMenu->setEnabled(true);
}

bool TMainfrm::MenusEnabled() const { return FileMenu->isEnabled() && HelpMenu->isEnabled(); }

void TMainfrm::StartErrorTerminate() {
  terminateTicks_ = 0;
  ErrorTerminateTimer->start();
}

void TMainfrm::OnFormShow() {
  PlaceMainWindow();
  ShowAlert(7, 0, 0, std::string());
  for (const std::string& t : deferred_) ShowAlert(5, 2, 10000, t);
  deferred_.clear();
  if (!cmdOk_) {
    ShowAlert(5, 3, 30000, cmd_.error);
    writeSettings_ = false;
    exitStatus_ = 2;
    StartErrorTerminate();
    return;
  }
  if (!cmd_.job) {
    if (!CheckDirectoryExists(settings_.outputPath))
      dlg::Message(this, "The Output directory does not exist. To correct\nthis problem, select \"File | Output Path.\"\n",
                   "ERROR in Output Path.", dlg::Icon::Error);
    return;
  }
  writeSettings_ = false;
  exitStatus_ = 1;  // until the translation says otherwise
  if (!CheckFileExists(cmd_.uFile) || std::filesystem::is_directory(cmd_.uFile)) {
    ShowAlert(5, 3, 30000, "   Specified U-File does not exist.  Cannot Continue!\n\n");
    StartErrorTerminate();
    return;
  }
  const std::filesystem::path parent = std::filesystem::path(cmd_.uFile).parent_path();
  if (!parent.empty()) settings_.lastWorkDir = parent.string();
  if (cmd_.pathGiven) {
    std::error_code ec;
    if (CheckDirectoryExists(cmd_.outPath) && std::filesystem::is_directory(cmd_.outPath, ec)) {
      settings_.outputPath = cmd_.outPath;
    } else {
      ShowAlert(5, 3, 30000,
                std::filesystem::exists(cmd_.outPath, ec)
                    ? "   Specified output directory is not a directory.\n    Cannot Continue!\n"
                    : "   Specified output directory does not exist.\n    Cannot Continue!\n");
      StartErrorTerminate();
      return;
    }
  }
  OnConvertMenuClick();
  if (cmd_.minimise) {
    // A hidden window only takes the state; it shows minimised when it opens.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(io_), static_cast<QWidget*>(conv_)}) {
      if (!w) continue;
      if (w->isVisible()) w->showMinimized();
      else w->setWindowState(w->windowState() | Qt::WindowMinimized);
    }
    minimizeTicks_ = 0;
    MinimizeTimer->start();
  }
}

void TMainfrm::OnConvertMenuClick() {
  DisableMenus();
  if (io_) {
    io_->show();
    io_->raise();
  }
}

void TMainfrm::OnOutputPathMenuClick() {
  if (out_) out_->show();
}

void TMainfrm::OnAboutMenuClick() {
  DisableMenus();
  if (!AboutBox) {
    TAboutBox::Texts t;
    t.productLine = "Skeldorn (for Rk Family Receivers)";
    t.fileLine = "(" + exeName_ + ")";
    t.version = "Version 1.0.00";
    AboutBox = new TAboutBox(this, t);
  }
  AboutBox->show();
}

QString TMainfrm::HelpText() const {
  const QString n = exeName_;
  QString t;
  t += "Program Usage:\r\n";
  t += QString("      %1 [-C Ufilename [-N template] [-P outpath]]\r\n").arg(n);
  t += "        -C Ufilename\r\n                    For automatic decompression of an Kelbrun Rk-XL receiver image file.\r\n                    These files are typically created by Halvik32.  Here, the \"Ufilename\" is\r\n                    the full path name, including drive, directory, and name of the source\r\n                    receiver image file.\r\n";
  t += "        -N template\r\n                    This parameter can only be used in conjunction with the -C parameter.\r\n                    It is used to set the template name of the output files.  If you wish to\r\n                    override the automatic naming within the program, use this parameter.\r\n                    For example, if you desire the output B-File name to be BKLBTA99.010\r\n                    then set this parameter to \"KLBTA99.010\".  That is, the file names will\r\n                    be created using the file type as the first character and the value of the\r\n                    template as the remaining characters.\r\n";
  t += "        -P outpath\r\n                    This parameter can only be used in conjunction with the -C parameter.\r\n                    It is used to set the output path of the converted files.  When this\r\n                    parameter is not specified, the program will use the output path\r\n                    configured during the last interactive mode run of the program.\r\n";
  t += QString("  Example 1:  %1 -C D:\\NBS5\\REMOTE.DAT\\UNBS5A99.010\r\n").arg(n);
  t += "                    In this example, Skeldorn has been instructed to automatically convert\r\n                    the file D:\\NBS5\\REMOTE.DAT\\UNBS5A99.010.\r\n                    The output file name will automatically be generated based upon the\r\n                    receiver file information stored in the image file.  The output directory\r\n                    will be that configured during the last interactive mode run of the\r\n                    program.\r\n";
  t += QString("  Example 2:  %1 -C D:\\NBS5\\REMOTE.DAT\\UNBS5A99.010 -N XXXXA99.011\r\n").arg(n);
  t += "                    In this example, Skeldorn has been instructed to automatically convert\r\n                    the file D:\\NBS5\\REMOTE.DAT\\UNBS5A99.010.\r\n                    The output file names will employ the template \"XXXXA99.011\". The output\r\n                    directory will be that configured during the last interactive mode run of the\r\n                    program.\r\n";
  t += QString("  Example 3:  %1 -C D:\\NBS5\\REMOTE.DAT\\UNBS5A99.010 -P E:\\TEMP\r\n").arg(n);
  t += "                    In this example, Skeldorn has been instructed to automatically convert\r\n                    the file D:\\NBS5\\REMOTE.DAT\\RNBS5A99.010.\r\n                    The output file name will automatically be generated based upon the\r\n                    receiver file information stored in the image file.  The output directory\r\n                    will be \"E:\\TEMP\".\r\n";
  return t;
}

void TMainfrm::OnCmdLineOptionsMenuClick() {
  DisableMenus();
  if (!help_) {
    auto* w = new TCmdLineHelpWin(
        [this](const QString&) { return TCmdLineHelpWin::LinesOfText(HelpText()); },
        "ZeP -- Command-Line Parameters", {}, this);
    w->SetOnClosed([this] { EnableMenus(); });
    help_ = w;
  }
  help_->show();
}

void TMainfrm::OnErrorTerminateTimerTick() {
  DisableMenus();
  if (++terminateTicks_ >= 26) {
    ErrorTerminateTimer->stop();
    close();
  }
}

void TMainfrm::OnMinimizeTimerTick() {
  if (++minimizeTicks_ >= 2) {
    MinimizeTimer->stop();
    minimised_ = true;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible()) top->showMinimized();
  }
}

void TMainfrm::OnFormClose() {
  if (closed_) return;
  closed_ = true;
  settings_.mainWin = winutil::PlacementOf(this);
  if (writeSettings_) {
    const QString base = QFileInfo(exeName_).completeBaseName();
    unpk::SaveSettings(settings_, iniPath_.toStdString(), base.toStdString() + ".EXE");
  }
  FreeConfigLines();
}

void TMainfrm::closeEvent(QCloseEvent* e) {
  closing_ = true;
  OnFormClose();
  ErrorTerminateTimer->stop();
  MinimizeTimer->stop();
  e->accept();
  QTimer::singleShot(0, qApp, [] { QApplication::exit(Mainfrm ? Mainfrm->ExitStatus() : 0); });
}
