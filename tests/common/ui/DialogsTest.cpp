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

#include "common/Diagnost.h"
#include "common/ui/Aboutwin.h"
#include "common/ui/Diag_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Promtwin.h"
#include "common/ui/Qvz_form.h"
#include "common/ui/Selctdir.h"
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
