// Tolvamir's forms as the program makes them: closing the main window closes every other
// window of the program (the parentless ones too), so that nothing keeps the process; the
// status windows' placements are written at exit and reopen there at the next start; Esc on
// each status window closes it as its close box does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "common/ui/Dialogs.h"
#include "link/ui/Term_win.h"
#include "manager/Settings.h"
#include "manager/ui/Forms.h"
#include "manager/ui/Mainform.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

class ProgramWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    dir = fs::temp_directory_path() / ("progwins_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    ResetSettings();
    SetJustInstalled(0);
    SetOutputPath((dir / "Data").string());
    SetShowStwinOnStrt(1);
    FreeSettingsLayout();
    ASSERT_TRUE(WriteFreshSettings(dir / "Tolvamir.INI"));
    FreeSettingsLayout();
  }
  void TearDown() override {
    if (Mainfrm) DestroyTolvamirForms();
    fs::remove_all(dir);
    plat::testclock::Disable();
  }
  TMainfrm& StartProgram() {
    CreateTolvamirForms({(dir / "Tolvamir").string()}, dir);
    Mainfrm->LinkHooks().openCommPort = nullptr;
    ShowTolvamirMainWindow();
    QApplication::processEvents();
    return *Mainfrm;
  }
  // The operator's Exit: refused at first, then let through by the close timer.
  bool Exit() {
    Mainfrm->close();
    for (int i = 0; i < 6 && !Mainfrm->Closing(); ++i) Mainfrm->OnCloseFormTimerTick();
    QApplication::processEvents();
    return Mainfrm->Closing() && !Mainfrm->isVisible();
  }
  static std::vector<QWidget*> VisibleTopLevels() {
    std::vector<QWidget*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) v.push_back(w);
    return v;
  }
  QWidget* Frame(const char* form) {
    QWidget* w = Mainfrm->Form(form);
    return w && w->parentWidget() ? w->parentWidget() : w;
  }

  fs::path dir;
  dlg::ScriptedService dialogs;
};

const char* const kStatusWindows[] = {"TRcvrInfoWin", "TRcvrTrackingStatWin", "TGeodPosWin",
                                      "TEcefPosWin",  "TRTCMStatWin",         "TVisibilityForm"};

WindowPlacementRec Stored(const std::string& form) {
  if (form == "TRcvrInfoWin") return GetRcvrInfoWinPlacement();
  if (form == "TRcvrTrackingStatWin") return GetChanSumWinPlacement();
  if (form == "TGeodPosWin") return GetGeoPosWinPlacement();
  if (form == "TEcefPosWin") return GetEcefWinPlacement();
  if (form == "TRTCMStatWin") return GetRtcmStatWinPlacement();
  return GetSvVisWinPlacement();
}

// Each window of its own left open when the main window closes: the close takes it too, the
// main window says the program ends, and no window is left on screen to keep the process.
TEST_F(ProgramWindows, MainWindowCloseClosesEveryParentlessWindow) {
  struct Case {
    const char* what;
    std::function<QWidget*(TMainfrm&)> open;
  } cases[] = {
      {"terminal", [](TMainfrm& m) { m.TermWinMenuItem->trigger(); return m.Form("TTerminalWin"); }},
      {"miscellaneous options", [](TMainfrm& m) { m.Miscellaneous1->trigger(); return m.Form("TMiscOptionsEdit"); }},
      {"RINEX site table", [](TMainfrm& m) { m.RINEXSiteMenuItem->trigger(); return m.Form("TRinexTblCfgWin"); }},
      {"translation table",
       [](TMainfrm& m) {
         m.TermWinMenuItem->trigger();
         auto* t = qobject_cast<TTerminalWin*>(m.Form("TTerminalWin"));
         if (!t) return static_cast<QWidget*>(nullptr);
         t->OnTranslateBtnClick();
         return static_cast<QWidget*>(t->XlateWin());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMainfrm& m = StartProgram();
    int ended = 0;
    QObject::connect(&m, &TMainfrm::MainWindowClosed, [&ended] { ++ended; });
    QWidget* w = c.open(m);
    QApplication::processEvents();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    ASSERT_TRUE(w->isWindow());
    ASSERT_TRUE(Exit());
    EXPECT_EQ(ended, 1);
    for (QWidget* left : VisibleTopLevels()) ADD_FAILURE() << "still open: " << left->metaObject()->className();
    DestroyTolvamirForms();
  }
}

// Every status window moved and left open is written at exit with its place and as open, and
// the next start (status windows reopened at start) puts each back there.
TEST_F(ProgramWindows, StatusWindowPlacementsAreSavedAtExitAndRestoredAtStart) {
  TMainfrm& m = StartProgram();
  m.resize(1000, 800);
  int i = 0;
  std::vector<QRect> placed;
  for (const char* form : kStatusWindows) {
    ASSERT_TRUE(m.OpenStatusWindow(form)) << form;
    QWidget* f = Frame(form);
    const QRect r(20 + 30 * i, 10 + 25 * i, 330 + 10 * i, 240 + 5 * i);
    f->setGeometry(r);
    placed.push_back(f->geometry());
    ++i;
  }
  ASSERT_TRUE(Exit());
  DestroyTolvamirForms();

  int line = 0;
  ResetSettings();
  ASSERT_TRUE(LoadSettings(dir / "Tolvamir.INI", line)) << line;
  for (std::size_t k = 0; k < placed.size(); ++k) {
    SCOPED_TRACE(kStatusWindows[k]);
    const WindowPlacementRec p = Stored(kStatusWindows[k]);
    EXPECT_EQ(p.flag, 1);
    EXPECT_EQ(QRect(p.left, p.top, p.width, p.height), placed[k]);
  }

  StartProgram();
  for (std::size_t k = 0; k < placed.size(); ++k) {
    SCOPED_TRACE(kStatusWindows[k]);
    QWidget* f = Frame(kStatusWindows[k]);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->geometry(), placed[k]);
  }
}

// Esc in a status window stops its polling at once; the next duty-cycle tick closes it as
// its close box does: the window and its frame go, it is stored as closed, and the menu
// opens a fresh one.
TEST_F(ProgramWindows, EscapeClosesEachStatusWindowOnTheNextTick) {
  TMainfrm& m = StartProgram();
  for (const char* form : kStatusWindows) {
    SCOPED_TRACE(form);
    ASSERT_TRUE(m.OpenStatusWindow(form));
    QPointer<QWidget> w = m.Form(form);
    QPointer<QWidget> frame = Frame(form);
    ASSERT_TRUE(w && frame && frame != w.data());
    // As the operator does it: the window is activated, and the key goes where the
    // application sends the keyboard (the focus widget, else the active window).
    auto* sub = qobject_cast<QMdiSubWindow*>(frame.data());
    ASSERT_NE(sub, nullptr);
    sub->mdiArea()->setActiveSubWindow(sub);
    m.activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != &m; ++i) QApplication::processEvents();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &esc);
    EXPECT_EQ(m.Form(form), w.data());  // not inside the key handler
    m.OnDutyCycleTimerTick();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m.Form(form), nullptr);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(Stored(form).flag, 0);
    ASSERT_TRUE(m.OpenStatusWindow(form));
    EXPECT_NE(m.Form(form), nullptr);
    // The visibility window is stored as open only at exit.
    if (std::string(form) != "TVisibilityForm") {
      EXPECT_EQ(Stored(form).flag, 1);
    }
  }
}

}  // namespace
