#include "converter/ui/Mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>

#include "common/ui/Dialogs.h"
#include "common/ui/Snsrposw.h"
#include "common/ui/Winutil.h"
#include "converter/Cnvsetng.h"
#include "converter/ui/Aboutwin.h"
#include "converter/ui/Atoerrwn.h"
#include "converter/ui/Clhlpwin.h"
#include "converter/ui/Forms.h"
#include "converter/ui/Writfilw.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }

// A line feed that no carriage return precedes becomes CR LF.
std::string ToCrLf(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

}  // namespace

TMainfrm::TMainfrm(int argc, const char* const* argv, fs::path iniPath, QWidget* parent)
    : QMainWindow(parent), iniPath_(std::move(iniPath)) {
  setWindowTitle("Brenquad");
  host::Install(this);
  programFile_ = argc > 0 ? Q(fs::path(argv[0]).filename().string()) : QString("Brenquad");
  mdi_ = new QMdiArea(this);
  setCentralWidget(mdi_);

  ConvertMenu = menuBar()->addMenu("&Convert");
  ObsConvertMenuItem = ConvertMenu->addAction("&Obs and Nav to RINEX");
  MetConvertMenuItem = ConvertMenu->addAction("&Met to RINEX");
  HelpMenu = menuBar()->addMenu("&Help");
  HelpAboutItem = HelpMenu->addAction("&About");
  HelpCommandLineItem = HelpMenu->addAction("&Command Line Parameters");
  connect(ObsConvertMenuItem, &QAction::triggered, this, [this] { ObsConvertMenuItemClick(); });
  connect(MetConvertMenuItem, &QAction::triggered, this, [this] { MetConvertMenuItemClick(); });
  connect(HelpAboutItem, &QAction::triggered, this, [this] { OnHelpAboutClick(); });
  connect(HelpCommandLineItem, &QAction::triggered, this, [this] { OnHelpCommandLineClick(); });

  AutoRunTick = new QTimer(this);
  AutoRunTick->setInterval(100);
  // The ticks an unattended job counts are the whole of its start and close: each one on
  // time, not up to a twentieth late as a coarse timer may fire.
  AutoRunTick->setTimerType(Qt::PreciseTimer);
  connect(AutoRunTick, &QTimer::timeout, this, [this] { AutoRunTickTimer(); });
  MinimizeTimer = new QTimer(this);
  MinimizeTimer->setInterval(200);
  connect(MinimizeTimer, &QTimer::timeout, this, [this] { OnMinimizeTimerTick(); });

  ownedClipboard_ = std::make_unique<QtSpcClipboard>();
  clipboard_ = ownedClipboard_.get();
  specialPaste_ = std::make_unique<cSpecialPaste>(*clipboard_);

  job_.reportError = [this](const std::string& t, const std::string& c) { ReportError(t, c); };
  job_.reportWarning = [this](const std::string& t, const std::string& c) {
    // An unattended run must not stop for a warning: the error window would end it.
    if (job_.AnyAutoMode() || job_.minimised || job_.paramFileGiven)
      std::fprintf(stderr, "Brenquad: %s\n%s\n", c.c_str(), t.c_str());
    else
      dlg::Message(this, Q(t), Q(c), dlg::Icon::Warning);
  };

  const bool unattended = argc > 1;
  if (!unattended) {
    for (const QString& m : dlg::MissingFontMessages())
      dlg::Message(this, m, dlg::kMissingFontCaption, dlg::Icon::Warning);
  }
  if (iniPath_.empty()) iniPath_ = plat::SideFileDir("Brenquad") / "Brenquad.INI";
  bmpPath_ = plat::ProgramDir() / "Brenquad.BMP";
  LoadSettings(unattended);
  CreateForms();
  commandLineOk_ = job_.ParseCommandLine(argc, argv);
  if (!commandLineOk_) job_.failed = true;
  InstallBackground();
}

TMainfrm::~TMainfrm() {
  if (writeWin_) CloseWriteWindow();
  delete autoRunError_;
  delete cmdHelp_;
  delete about_;
  DeleteForms(*this);
  host::Install(nullptr);
}

void TMainfrm::LoadSettings(bool unattended) {
  ResetConverterSettings();
  int line = 0;
  if (LoadConverterSettings(iniPath_, line)) return;
  if (line == -1) {
    if (!unattended)
      dlg::Message(this,
                   QString::asprintf("A default set of parameters will be used and written the "
                                     "file %s.",
                                     iniPath_.string().c_str()),
                   "ERROR: Could not open configuration file (i.e., .INI)", dlg::Icon::Error);
    RewriteConverterSettings(iniPath_);
    return;
  }
  // A damaged file: an unattended run cannot ask, so it leaves the file as it is.
  if (!unattended &&
      dlg::AskYesNo(this,
                    "The configuration file (i.e., INI) contains erroneous data.\n\nWould you "
                    "like to overwrite the configuration file using\nvalid parameters?\n\n",
                    "ERROR in reading configuration file.", dlg::Icon::Error)) {
    RewriteConverterSettings(iniPath_);
  } else {
    job_.settingsWritable = false;
  }
}

void TMainfrm::CreateForms() {
  autoRunError_ = new TAutoRunErrorWindow(nullptr);
  autoRunError_->SetOnClosed([this] { close(); });
  cmdHelp_ = NewBrenquadHelpWin(programFile_);
  cmdHelp_->SetOnClosed([this] { EnableMenus(); });
  about_ = new TAboutForm(nullptr);
  CreateJobForms(*this, hdrEdit_, metSel_, obsSel_, sitePos_, sensorPos_, metEdit_);
}

void TMainfrm::InstallBackground() {
  std::error_code ec;
  if (!fs::exists(bmpPath_, ec)) return;
  QPixmap pm(Q(bmpPath_.string()));
  if (pm.isNull()) return;
  mdi_->setBackground(QBrush(pm));
}

void TMainfrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (shown_) return;
  shown_ = true;
  OnWinShow();
}

void TMainfrm::closeEvent(QCloseEvent* e) {
  if (!closing_) {
    closing_ = true;
    OnWinClose();
  }
  QMainWindow::closeEvent(e);
  QApplication::quit();
}

void TMainfrm::OnWinShow() {
  winutil::RestorePlacement(this, GetMainWinPlacement());
  if (!commandLineOk_) {
    DisableMenus();
    return;
  }
  if (!job_.AnyAutoMode() && !job_.minimised) {
    // Once the main window is on the screen: the selection window then opens over it as any
    // window of its menus does, and the window manager gives it the keys. Until then the
    // menus are held as they are while it shows.
    DisableMenus();
    QTimer::singleShot(0, this, [this] {
      if (!closing_) ShowObsSelection(*this);
    });
  }
  if (job_.AnyAutoMode()) {
    DisableMenus();
    AutoRunTick->start();
  }
  if (job_.minimised) {
    setWindowState(windowState() | Qt::WindowMinimized);
    MinimizeTimer->start();
  }
}

void TMainfrm::OnWinClose() {
  if (writeWin_) CloseWriteWindow();
  SetMainWinPlacement(winutil::PlacementOf(this));
  if (job_.settingsWritable) SaveConverterSettings(iniPath_);
  ReleaseConverterSettings();
  if (autoRunError_) autoRunError_->SetOnClosed(nullptr);
  if (autoRunError_ && autoRunError_->isVisible()) autoRunError_->hide();
  if (cmdHelp_) cmdHelp_->hide();
  if (about_) about_->hide();
  HideJobForms(*this);
}

// Each selection window takes the menus when it shows, at start-up too, and gives them back
// (or hands them on to its header editor) when it ends.
void TMainfrm::ObsConvertMenuItemClick() { ShowObsSelection(*this); }

void TMainfrm::MetConvertMenuItemClick() { ShowMetSelection(*this); }

void TMainfrm::OnHelpAboutClick() { about_->show(); }

void TMainfrm::OnHelpCommandLineClick() {
  DisableMenus();
  cmdHelp_->show();
}

void TMainfrm::OnMinimizeTimerTick() {
  if (++minimizeTicks_ < 2) return;
  MinimizeTimer->stop();
  showMinimized();
}

void TMainfrm::AutoRunTickTimer() {
  if (++autoTicks_ < 5) return;
  if (!job_.finished) {
    AutoRunTick->stop();
    autoTicks_ = 0;
    if (job_.obsNavAuto)
      StartObsNavJob();
    else if (job_.metAuto)
      StartMetJob();
    return;
  }
  AutoRunTick->stop();
  close();
}

void TMainfrm::StartObsNavJob() {
  if (!job_.PrepareObsNavJob()) return;
  CreateWriteWindow();
}

void TMainfrm::StartMetJob() {
  if (!job_.PrepareMetJob()) return;
  CreateWriteWindow();
}

void TMainfrm::ReportError(const std::string& text, const std::string& caption, bool fatal) {
  const bool unattended = job_.AnyAutoMode() || job_.minimised || !commandLineOk_ ||
                          job_.paramFileGiven || !shown_;
  if (!unattended) {
    dlg::Message(this, Q(text), Q(caption), dlg::Icon::Warning);
    return;
  }
  if (fatal) job_.failed = true;
  // A script or a log sees why the run ends.
  std::string plain;
  for (char c : text)
    if (c != '\r') plain += c;
  while (!plain.empty() && plain.back() == '\n') plain.pop_back();
  std::fprintf(stderr, "Brenquad: %s\n%s\n", caption.c_str(), plain.c_str());
  std::fflush(stderr);
  if (!autoRunError_) {
    autoRunError_ = new TAutoRunErrorWindow(nullptr);
    autoRunError_->SetOnClosed([this] { close(); });
  }
  autoRunError_->SetCaption(Q(caption));
  const std::string shown = text.size() < 480 ? ToCrLf(text) : text;
  autoRunError_->SetMessage(Q(shown).replace("\r\n", "\n"));
  if (job_.minimised && isMinimized()) showNormal();
  // A second report joins the first; the window keeps its own count, so the run ends
  // no later than the first report's time allows.
  if (autoRunError_->isVisible())
    autoRunError_->AppendReport(Q(caption), Q(shown).replace("\r\n", "\n"));
  else
    autoRunError_->show();
}

void TMainfrm::DisableMenus() {
  ConvertMenu->setEnabled(false);
  HelpMenu->setEnabled(false);
  ConvertMenu->menuAction()->setEnabled(false);
  HelpMenu->menuAction()->setEnabled(false);
}

void TMainfrm::EnableMenus() {
  ConvertMenu->setEnabled(true);
  HelpMenu->setEnabled(true);
  ConvertMenu->menuAction()->setEnabled(true);
  HelpMenu->menuAction()->setEnabled(true);
}

bool TMainfrm::MenusEnabled() const { return ConvertMenu->menuAction()->isEnabled(); }

void TMainfrm::CreateWriteWindow() {
  if (writeWin_) return;
  writeWin_ = new TWriteOutFileForm(this);
  QMdiSubWindow* sub = mdi_->addSubWindow(writeWin_);
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  sub->show();
  writeWin_->OnWinShow();
}

void TMainfrm::CloseWriteWindow() {
  TWriteOutFileForm* w = writeWin_;
  if (!w) return;
  writeWin_ = nullptr;
  w->OnWinClose();
  QWidget* sub = w->parentWidget();
  if (sub) {
    sub->hide();
    sub->deleteLater();
  } else {
    w->deleteLater();
  }
}
