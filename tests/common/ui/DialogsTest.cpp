// Prompt form, prompt dialog, about box gesture, select directory dialog, diagnostic window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

#include "common/Diagnost.h"
#include "common/ui/Aboutwin.h"
#include "common/ui/Diag_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Promtwin.h"
#include "common/ui/Qvz_form.h"
#include "common/ui/Selctdir.h"
#include "common/ui/Snsrposw.h"
#include "common/ui/Txtdlgwn.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

class MenuHost : public host::Services {
 public:
  MenuHost() { host::Install(this); }
  ~MenuHost() override { host::Install(nullptr); }
  void DisableMenus() override { ++disabled; }
  void EnableMenus() override { ++enabled; }
  int disabled = 0, enabled = 0;
};

TEST(PromptForm, UpperCasesWithinTheLengthAndReportsOkOrCancel) {
  MenuHost h;
  QWidget owner;
  owner.resize(300, 200);
  owner.show();
  TPromptForm prompt;
  int result = 0;
  QString text;
  prompt.ShowPrompt(&owner, [&](TPromptForm& p) { result = p.Result(); text = p.Text(); }, true, 4, "",
                    "", "", "Site name:", "New Site");
  EXPECT_EQ(prompt.windowTitle(), "New Site");
  EXPECT_FALSE(owner.isEnabled());
  EXPECT_FALSE(prompt.PromptLabel2->isVisible());
  prompt.PromptEdit->insert("abcde");
  prompt.OnOKBtnClick();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text, "ABCD");
  EXPECT_TRUE(owner.isEnabled());

  prompt.ShowPrompt(&owner, [&](TPromptForm& p) { result = p.Result(); }, false, 10, "x", "third",
                    "", "first", "C");
  EXPECT_FALSE(prompt.PromptLabel3->isVisible());  // the third line needs the second
  prompt.OnCancelBtnClick();
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(owner.isEnabled());
}

TEST(PromptForm, PromptOverAnOwnerAtTheScreenEdgeStaysOnTheScreen) {
  MenuHost h;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(screen.right() - 50, screen.bottom() - 30, 100, 60);
  owner.show();
  TPromptForm prompt;
  prompt.ShowPrompt(&owner, nullptr, false, 20, "", "", "", "Name:", "P");
  const QRect g = prompt.frameGeometry();
  EXPECT_GE(g.left(), screen.left() + 1);
  EXPECT_GE(g.top(), screen.top() + 1);
  EXPECT_LE(g.right(), screen.right());
  EXPECT_LE(g.bottom(), screen.bottom());
  prompt.OnCancelBtnClick();
}

TEST(PromptDialog, OkTrimsTrailingBlanksAndCancelGivesNothing) {
  MenuHost h;
  TPromptDialog d;
  int ctx = 0;
  std::optional<QString> got;
  d.ShowPromptDialog(nullptr, "X", [&](void*, const QString& r) { got = r; }, nullptr, "L");
  EXPECT_FALSE(d.isVisible());  // nothing without a context
  d.ShowPromptDialog(&ctx, "New Output Path Folder", [&](void*, const QString& r) { got = r; },
                     nullptr, "Enter the name of the new folder:");
  d.EditField->setText("Data 2   ");
  d.OnOKBtnClick();
  EXPECT_EQ(got, QString("Data 2"));
  d.ShowPromptDialog(&ctx, "C", [&](void*, const QString& r) { got = r; }, nullptr, "L");
  d.EditField->setText("typed");
  d.OnCancelBtnClick();
  EXPECT_EQ(got, QString());
}

// A prompt asked for again while it shows (another window's question): the first asker hears
// "cancelled" and gets its input back before the second takes its own.
TEST(PromptForm, AskedAgainWhileItShowsTheFirstAskerHearsCancelFirst) {
  MenuHost h;
  QWidget first, second;
  first.show();
  second.show();
  TPromptForm prompt;
  std::vector<std::pair<int, int>> heard;  // asker, result
  prompt.ShowPrompt(&first, [&](TPromptForm& p) { heard.push_back({1, p.Result()}); }, true, 4, "", "", "", "A:", "A");
  prompt.ShowPrompt(&second, [&](TPromptForm& p) { heard.push_back({2, p.Result()}); }, true, 4, "", "", "", "B:", "B");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::make_pair(1, int(TPromptForm::ResultCancel)));
  EXPECT_TRUE(first.isEnabled());
  EXPECT_FALSE(second.isEnabled());
  QTest::mouseClick(prompt.OKBtn, Qt::LeftButton);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1], std::make_pair(2, int(TPromptForm::ResultOk)));
  EXPECT_TRUE(second.isEnabled());
}

// The shared windows that take their asker's input while they show (the prompt form, the
// prompt dialog, the select directory dialog, the sensor position window), each ended by a key
// to its focused widget, by the window's close (what the window manager's close box sends)
// and by a click on each of its buttons: the asker has its input back and has heard once,
// "yes" only from OK.
TEST(AskingWindows, EveryEndGivesTheAskerItsInputBackAndAnswersOnce) {
  MenuHost h;
  dlg::ScriptedService dialogs;
  const fs::path folder = fs::temp_directory_path() / ("asking_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  QWidget owner;
  owner.show();
  std::vector<bool> heard;
  TPromptForm prompt;
  TPromptDialog dialog;
  TSelectDir dir;
  TSensorPosWin sensor(nullptr);
  double x = 0, y = 0, z = 0;
  QLineEdit ex, ey, ez;
  struct Row {
    const char* name;
    QDialog* window;
    QPushButton *ok, *cancel;
    std::function<void()> open;
    bool answersOnlyOk;  // the sensor window calls back only to hand a position over
  };
  const Row rows[] = {
      {"prompt form", &prompt, prompt.OKBtn, prompt.CancelBtn,
       [&] {
         prompt.ShowPrompt(&owner, [&](TPromptForm& p) { heard.push_back(p.Result() == TPromptForm::ResultOk); }, true,
                           4, "ABCD", "", "", "Enter the new (4-character) Site Name:", "Name New Site");
       },
       false},
      {"prompt dialog", &dialog, dialog.OKBtn, dialog.CancelBtn,
       [&] {
         dialog.ShowPromptDialog(
             &owner, "New Output Path Folder",
             [&](void*, const QString& r) {
               owner.setEnabled(true);
               heard.push_back(!r.isEmpty());
             },
             [&](void*) { owner.setEnabled(false); }, "Enter the name of the new folder:");
         dialog.EditField->setText("Rinex");
       },
       false},
      {"select directory dialog", &dir, dir.OKBtn, dir.CancelBtn,
       [&] {
         dir.ShowSelectDirectory(
             &owner, "Select Output File Path",
             [&](bool ok, const QString&) {
               owner.setEnabled(true);
               heard.push_back(ok);
             },
             [&] { owner.setEnabled(false); }, QString::fromStdString(folder.string()));
       },
       false},
      {"sensor position window", &sensor, sensor.OKBtn, sensor.CancelBtn,
       [&] {
         sensor.SetHost(&owner, [&] { heard.push_back(true); });
         sensor.OpenForPosition("Site Coordinates", x, y, z, &ex, &ey, &ez);
         sensor.show();
       },
       true},
  };
  enum class Way { Escape, Close, Cancel, Ok };
  for (const Row& r : rows) {
    for (Way way : {Way::Escape, Way::Close, Way::Cancel, Way::Ok}) {
      SCOPED_TRACE(std::string(r.name) + " ended by " +
                   (way == Way::Escape ? "Escape" : way == Way::Close ? "its close" : way == Way::Cancel ? "Cancel" : "OK"));
      heard.clear();
      r.open();
      QApplication::processEvents();
      ASSERT_TRUE(r.window->isVisible());
      EXPECT_FALSE(owner.isEnabled());
      switch (way) {
        case Way::Escape: {
          QWidget* f = r.window->focusWidget() ? r.window->focusWidget() : r.window;
          QTest::keyClick(f, Qt::Key_Escape);
          break;
        }
        case Way::Close: r.window->close(); break;
        case Way::Cancel: QTest::mouseClick(r.cancel, Qt::LeftButton); break;
        case Way::Ok: QTest::mouseClick(r.ok, Qt::LeftButton); break;
      }
      QApplication::processEvents();
      EXPECT_FALSE(r.window->isVisible());
      EXPECT_TRUE(owner.isEnabled());
      if (r.answersOnlyOk && way != Way::Ok) {
        EXPECT_TRUE(heard.empty());
      } else {
        EXPECT_EQ(heard, std::vector<bool>{way == Way::Ok});
      }
    }
  }
  fs::remove_all(folder);
}

TEST(AboutBox, IconDoubleClicksTwoToFiveSecondsApartOpenTheMakerWindow) {
  MenuHost h;
  plat::testclock::SetWall(1000000);
  TAboutBox about;
  about.show();
  EXPECT_EQ(h.disabled, 1);
  EXPECT_EQ(about.LongProductName->text(), "Tolvamir Pro (for Rk Family Receivers)");
  struct Step {
    int gap;
    bool opens;
  };
  const Step steps[] = {{0, false}, {1, false}, {6, false}, {3, true}, {2, false}, {5, false}, {4, true}};
  std::time_t t = 1000000;
  for (const Step& s : steps) {
    if (MakerForm) MakerForm->hide();
    t += s.gap;
    plat::testclock::SetWall(t);
    about.OnProgramIconDblClick();
    EXPECT_EQ(MakerForm && MakerForm->isVisible(), s.opens) << "gap " << s.gap;
  }
  about.OnOKButtonClick();
  EXPECT_EQ(h.enabled, 1);
  EXPECT_FALSE(about.BringUpTimer->isActive());
  delete MakerForm;
  MakerForm = nullptr;
  plat::testclock::ClearWall();
}

class SelectDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("selctdir_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Survey Data");
  }
  void TearDown() override { fs::remove_all(root); }
  QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }
  fs::path root;
  MenuHost host_;
  dlg::ScriptedService dialogs;
  QWidget owner;
};

TEST_F(SelectDirTest, OkReturnsTheFolderWithItsCaseAndCancelReturnsNothing) {
  TSelectDir d;
  std::optional<std::pair<bool, QString>> got;
  int shows = 0;
  auto done = [&](bool ok, const QString& p) { got = {ok, p}; };
  d.ShowSelectDirectory(nullptr, "Select Output File Path", done, nullptr, Q(root));
  EXPECT_FALSE(d.isVisible());
  d.ShowSelectDirectory(&owner, "Select Output File Path", done, [&] { ++shows; }, Q(root / "Survey Data"));
  EXPECT_EQ(d.windowTitle(), "Select Output File Path");
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(d.CurrentPath->text(), Q(root / "Survey Data"));
  d.OnOkBtnClick();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->first);
  EXPECT_EQ(got->second, Q(root / "Survey Data"));

  got.reset();
  d.ShowSelectDirectory(&owner, "C", done, nullptr, Q(root));
  d.SetDirectory(Q(root / "Survey Data"));  // browsing, then Cancel
  d.OnCancelBtnClick();
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->first);
  EXPECT_EQ(got->second, QString());
}

TEST_F(SelectDirTest, AMissingInitialPathStartsAtTheFallbackFolder) {
  TSelectDir d;
  std::optional<std::pair<bool, QString>> got;
  d.ShowSelectDirectory(&owner, "C", [&](bool ok, const QString& p) { got = {ok, p}; }, nullptr,
                        Q(root / "gone"));
  EXPECT_EQ(d.CurrentPath->text(), TSelectDir::FallbackFolder());
  d.OnOkBtnClick();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->first);
  EXPECT_EQ(got->second, TSelectDir::FallbackFolder());
}

TEST_F(SelectDirTest, NewFolderIsCreatedAndAFailureIsReported) {
  TSelectDir d;
  d.ShowSelectDirectory(&owner, "C", nullptr, nullptr, Q(root));
  d.OnNewFolderName("");
  EXPECT_TRUE(dialogs.asked().empty());
  EXPECT_TRUE(d.isEnabled());
  d.OnNewFolderName("Rinex Out");
  EXPECT_TRUE(fs::is_directory(root / "Rinex Out"));
  EXPECT_EQ(d.Path(), Q(root / "Rinex Out"));
  d.OnNewFolderName("no/such/parent");
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].text, "Cannot create the entered folder.\n");
  EXPECT_EQ(dialogs.asked()[0].caption, "Folder Creation Error");
  EXPECT_EQ(d.Path(), Q(root / "Rinex Out"));
  EXPECT_TRUE(d.isEnabled());
  d.OnCancelBtnClick();
}

TEST(DiagWin, CutsLongLinesAndKeepsTheNewestThatFit) {
  MenuHost h;
  auto* w = new TDiagMessageWin;
  w->resize(542, 172);
  w->show();
  EXPECT_EQ(GetDiagSink(), w);
  DiagPrintf(100, 100, false, "%s\n", std::string(600, 'a').c_str());
  QStringList lines = w->Lines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].size(), 256);
  EXPECT_EQ(lines[2].size(), 88);
  for (int i = 0; i < 50; ++i) DiagPrintf(100, 100, false, "line %d\n", i);
  lines = w->Lines();
  EXPECT_LT(lines.size(), w->LinesThatFit() + 1);
  EXPECT_EQ(lines.last(), "line 49");
  w->close();
  EXPECT_EQ(GetDiagSink(), nullptr);
  delete w;
}

// A question over a window that stays on top, and that window is freed while the question
// waits (an alert whose time ran out): the question comes back above the remaining window
// and takes the operator's answer; the program lives on.
TEST(Question, OutlivesTheStayOnTopWindowItWasShownOver) {
  QWidget main;
  main.resize(400, 300);
  main.show();
  auto* alert = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  alert->resize(200, 100);
  alert->show();
  const QPointer<QWidget> alertAlive(alert);
  std::vector<QWidget*> owners;
  std::function<void()> answer = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      QTimer::singleShot(10, answer);
      return;
    }
    owners.push_back(box->parentWidget());
    if (alertAlive) {
      alert->deleteLater();
      QTimer::singleShot(10, answer);
      return;
    }
    EXPECT_EQ(box->text(), "Are you sure you would like to exit?");
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
  };
  QTimer::singleShot(10, answer);
  const dlg::Answer a = dlg::QtService().Message(&main, "Are you sure you would like to exit?",
                                                 "Currently Logging Data", dlg::Icon::Warning, dlg::Buttons::YesNo);
  EXPECT_EQ(a, dlg::Answer::Yes);
  ASSERT_EQ(owners.size(), 2u);
  EXPECT_EQ(owners[0], alert);
  EXPECT_EQ(owners[1], &main);
  EXPECT_FALSE(alertAlive);
}

}  // namespace
