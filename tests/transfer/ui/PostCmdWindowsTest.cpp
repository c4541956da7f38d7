// The post-download command windows under the offscreen platform: list, editor, view,
// import and export through the scripted dialog service, printing to a PDF, and the
// summary window running commands; screenshots of the list and the editor go to
// SUITE_SCREENSHOT_DIR (docs/) when it is set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/ui/Dialogs.h"
#include "manager/Settings.h"
#include "transfer/ui/Cnvrtwin.h"
#include "transfer/ui/Pstcdwin.h"
#include "transfer/ui/Pstdswin.h"
#include "transfer/ui/Pstedwin.h"
#include "transfer/ui/Pstvewwn.h"
#include "support/Patience.h"

namespace fs = std::filesystem;

namespace {

fs::path Tmp(const char* name) {
  fs::path d = fs::temp_directory_path() / (std::string("pstui_") + name + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void Pump(int n = 5) {
  for (int i = 0; i < n; ++i) QApplication::processEvents();
}

// A key press to the focused widget of w, as the keyboard delivers it (unhandled keys go on
// to its parents).
void PressKey(QWidget& w, Qt::Key key) {
  QWidget* to = QApplication::focusWidget() && w.isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : &w;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(to, &press);
}

struct Windows {
  C_PostCmdMgr mgr;
  TPostDnldCmdWin list{mgr, PostCmdWindowSetup::Tolvamir()};
  TEditPostDnldCmdWin editor{mgr, PostCmdSampleSetup::Tolvamir()};
  TPostDldCmdViewWin view{&editor};
  Windows() {
    list.SetEditor(&editor);
    editor.SetListWindow(&list);
    editor.SetViewWindow(&view);
  }
};

void Configure(const std::vector<PostCommandRec>& cmds) {
  ResetSettings();
  SetOutputPath(fs::temp_directory_path().string());
  SetNumPostDldCmd(static_cast<int>(cmds.size()));
  for (std::size_t i = 0; i < cmds.size(); ++i) SetPostCommand(static_cast<int>(i), cmds[i]);
}

PostCommandRec C(const std::string& line, int enabled = 1, int wait = 1, const std::string& dir = {}) {
  PostCommandRec r;
  r.commandLine = line;
  r.enabled = enabled;
  r.wait = wait;
  r.workingDir = dir;
  return r;
}

}  // namespace

TEST(PostCmdWindows, ListShowsTheSettingsAndOkStoresEdits) {
  Configure({C("cp $FPUF$ /archive/$SSSS$"), C("mail $NOTAMNEMONIC$", 1, 0), C("true", 0, 1)});
  Windows w;
  w.list.show();
  Pump();
  ASSERT_EQ(w.list.CmdGrid->rowCount(), 3);
  EXPECT_EQ(w.list.CmdGrid->item(0, 0)->text(), "  1");
  EXPECT_EQ(w.list.CmdGrid->item(0, 1)->text(), "    Yes");
  EXPECT_EQ(w.list.CmdGrid->item(1, 2)->text(), "");
  EXPECT_EQ(w.list.CmdGrid->item(1, 3)->text(), "  Yes");  // the unknown mnemonic warns
  EXPECT_EQ(w.list.CmdGrid->item(2, 1)->text(), "");
  EXPECT_EQ(w.list.CmdGrid->horizontalHeaderItem(4)->text(), QString(67, ' ') + "Command");

  // New, typed in the editor, confirmed.
  w.list.OnNewBtnClick();
  Pump();
  ASSERT_TRUE(w.editor.isVisible());
  EXPECT_FALSE(w.list.isEnabled());
  EXPECT_TRUE(w.editor.WaitForCheckBox->isChecked());
  w.editor.CmdTextEdit->setText("ls ");
  const int row = 2;  // "$SSSS$"
  w.editor.OnMnemonicDoubleClick(row);
  EXPECT_EQ(w.editor.CmdTextEdit->text(), "ls $SSSS$");
  w.editor.OnMnemonicDoubleClick(row);
  EXPECT_EQ(w.editor.CmdTextEdit->text(), "ls $SSSS$ $SSSS$");
  w.editor.OnOKBtnClick();
  Pump();
  EXPECT_TRUE(w.list.isEnabled());
  ASSERT_EQ(w.list.WorkingList().count, 4);
  EXPECT_EQ(w.list.WorkingList().cmds[3].commandLine, "ls $SSSS$ $SSSS$");

  // Cancel after New adds nothing.
  w.list.OnNewBtnClick();
  w.editor.CmdTextEdit->setText("never");
  w.editor.OnCancelBtnClick();
  Pump();
  EXPECT_EQ(w.list.WorkingList().count, 4);

  // Editing to an empty command deletes it after the question.
  dlg::ScriptedService dialogs;
  w.list.CmdGrid->setCurrentCell(0, 0);
  w.list.OnEditBtnClick();
  Pump();
  EXPECT_EQ(w.editor.CmdTextEdit->text(), "cp $FPUF$ /archive/$SSSS$");
  w.editor.CmdTextEdit->clear();
  dialogs.PushAnswer(dlg::Answer::Yes);
  w.editor.OnOKBtnClick();
  Pump();
  ASSERT_FALSE(dialogs.asked().empty());
  EXPECT_EQ(dialogs.asked().back().caption, "Entered Command Is Empty");
  EXPECT_EQ(w.list.WorkingList().count, 3);

  w.list.OnOKBtnClick();
  EXPECT_EQ(GetNumPostDldCmd(), 3);
  EXPECT_EQ(GetPostCommand(2).commandLine, "ls $SSSS$ $SSSS$");
}

// Escape to the focused widget ends the editor and the view as Cancel and OK do: the
// window that opened each works again, and the editor's end is the list's to take (nothing
// stored).
TEST(PostCmdWindows, EscapeGivesBackTheOpenerOfTheEditorAndTheView) {
  Configure({C("echo $SSSS$")});
  Windows w;
  w.list.show();
  w.list.OnNewBtnClick();
  Pump();
  ASSERT_TRUE(w.editor.isVisible());
  ASSERT_FALSE(w.list.isEnabled());
  w.editor.CmdTextEdit->setText("never");
  w.editor.activateWindow();
  w.editor.CmdTextEdit->setFocus();
  PressKey(w.editor, Qt::Key_Escape);
  Pump();
  EXPECT_FALSE(w.editor.isVisible());
  EXPECT_TRUE(w.list.isEnabled());
  EXPECT_EQ(w.list.WorkingList().count, 1);

  w.list.OnEditBtnClick();
  Pump();
  ASSERT_TRUE(w.editor.isVisible());
  w.editor.OnViewBtnClick();
  Pump();
  ASSERT_TRUE(w.view.isVisible());
  ASSERT_FALSE(w.editor.isEnabled());
  w.view.activateWindow();
  w.view.OKBtn->setFocus();
  PressKey(w.view, Qt::Key_Escape);
  Pump();
  EXPECT_FALSE(w.view.isVisible());
  EXPECT_TRUE(w.editor.isEnabled());
  w.editor.OnCancelBtnClick();
  Pump();
  EXPECT_TRUE(w.list.isEnabled());
}

TEST(PostCmdWindows, EditorVerifiesAndTheViewShowsTheSampleTranslation) {
  Configure({C("echo $SSSS$ $XX$")});
  Windows w;
  dlg::ScriptedService dialogs;
  w.list.show();
  w.list.OnEditBtnClick();
  Pump();
  EXPECT_EQ(w.editor.WarningCntPanel->text(), " 2");
  EXPECT_EQ(w.editor.NextWrnShow->text(), "echo $SSSS$ ^^^$XX$");
  EXPECT_EQ(w.editor.WarnRationaleShow->text(), "Badly formed or unrecognized command-line mnemonic.");
  w.editor.OnViewBtnClick();
  ASSERT_FALSE(dialogs.asked().empty());
  EXPECT_EQ(dialogs.asked().back().caption, "Post-Download Command Contains Errors");
  EXPECT_FALSE(w.view.isVisible());

  w.editor.CmdTextEdit->setText("echo $SSSS$ $UF$");
  EXPECT_EQ(w.editor.VerifyCommand(), 0);
  EXPECT_EQ(w.editor.WarningCntPanel->text(), " None");
  w.editor.OnViewBtnClick();
  Pump();
  ASSERT_TRUE(w.view.isVisible());
  const QString t = w.view.TransCmdMemo->toPlainText();
  EXPECT_TRUE(t.startsWith("echo TEST UTEST")) << t.toStdString();
  EXPECT_FALSE(w.editor.isEnabled());
  w.view.close();
  EXPECT_TRUE(w.editor.isEnabled());

  // A command with warnings is stored once the operator agrees, and shows its warning.
  w.editor.CmdTextEdit->setText("echo $BAD$");
  dialogs.PushAnswer(dlg::Answer::Yes);
  w.editor.OnOKBtnClick();
  Pump();
  EXPECT_EQ(w.list.CmdGrid->item(0, 3)->text(), "  Yes");
}

TEST(PostCmdWindows, LimitsImportExportAndPrint) {
  std::vector<PostCommandRec> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(C("cmd " + std::to_string(i)));
  Configure(hundred);
  Windows w;
  w.list.show();
  Pump();
  EXPECT_FALSE(w.list.NewBtn->isEnabled());
  EXPECT_FALSE(w.list.CopyBtn->isEnabled());
  w.list.CmdGrid->setCurrentCell(5, 0);
  w.list.OnDeleteBtnClick();
  EXPECT_TRUE(w.list.NewBtn->isEnabled());
  EXPECT_TRUE(w.list.CopyBtn->isEnabled());
  EXPECT_EQ(w.list.WorkingList().cmds[5].commandLine, "cmd 6");
  w.list.OnRowMoved(1, 3);
  EXPECT_EQ(w.list.WorkingList().cmds[2].commandLine, "cmd 0");

  const fs::path d = Tmp("io");
  dlg::ScriptedService dialogs;
  dialogs.PushPath(QString::fromStdString((d / "out.txt").string()));
  w.list.OnExportBtnClick();
  EXPECT_EQ(dialogs.asked().back().text, "Post-Download Command Export Complete!");
  EXPECT_EQ(dialogs.asked().back().caption, "Export Status");
  {
    std::ofstream(d / "two.txt") << "1,1,%+%a\n1,0,/tmp%+%b\n";
  }
  // 99 + 2: too many, the list stays as it was.
  dialogs.PushPath(QString::fromStdString((d / "two.txt").string()));
  dialogs.PushAnswer(dlg::Answer::No);  // append
  w.list.OnImportBtnClick();
  EXPECT_EQ(dialogs.asked().back().caption, "Import Error");
  EXPECT_EQ(w.list.WorkingList().count, 99);
  // Overwrite with the file.
  dialogs.PushPath(QString::fromStdString((d / "two.txt").string()));
  dialogs.PushAnswer(dlg::Answer::Yes);
  w.list.OnImportBtnClick();
  ASSERT_EQ(w.list.WorkingList().count, 2);
  EXPECT_EQ(w.list.WorkingList().cmds[1].workingDir, "/tmp");

  // The export written above reads back as the 99 commands.
  PostCommandList back;
  std::FILE* f = std::fopen((d / "out.txt").c_str(), "r");
  EXPECT_EQ(ImportPostCommands(f, back), 0);
  std::fclose(f);
  EXPECT_EQ(back.count, 99);

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((d / "cmds.pdf").string()));
  w.list.PrintCommands(printer);
  ASSERT_TRUE(fs::exists(d / "cmds.pdf"));
  EXPECT_GT(fs::file_size(d / "cmds.pdf"), 500u);
}

TEST(PostCmdWindows, SummaryWindowRunsTheSetAndClosesItself) {
  const fs::path d = Tmp("sum");
  const fs::path out = d / "ran.txt";
  Configure({C("/bin/sh -c \"echo $SSSS$ >> " + out.string() + "\""), C("/bin/true", 0)});
  PostCmdHooks h;
  h.commandCount = [] { return static_cast<int>(GetNumPostDldCmd()); };
  h.command = [](int i) { return GetPostCommand(i); };
  C_PostCmdMgr mgr(PostCmdConfig::Tolvamir(), h);
  mgr.SetSiteName("AB C");
  std::vector<std::string> alerts;
  TPostDnldCmdSumWin::Setup s;
  s.alert = [&](int, int, const std::string& t) { alerts.push_back(t); };
  TPostDnldCmdSumWin win(mgr, s);
  win.SetFileSets(2, 1);
  win.show();
  Pump();
  EXPECT_TRUE(win.running());
  EXPECT_EQ(win.TotCmdPanel->text(), "2");
  for (int i = 0; i < testsupport::WideTries(200) && win.isVisible(); ++i) {
    win.ProcStateTimerTick();
    usleep(5000);
  }
  EXPECT_FALSE(win.isVisible()) << win.Runner().state() << " " << win.Runner().done;
  EXPECT_FALSE(win.running());
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "AB C");
  EXPECT_TRUE(alerts.empty());
}

TEST(PostCmdWindows, Screenshots) {
  Configure({C("/usr/local/bin/archive --site $SSSS$ $FPUF$", 1, 1, "/tmp"),
             C("gzip -k $FPRXOF$ $FPRXNF$", 1, 0), C("mail -s \"$UF$ done\" ops@example.org", 0, 1),
             C("rsync $FPOP$/ backup:/gnss/$YYYYS$/$DDDS$/", 1, 1)});
  SetAutoDecompress(1);
  SetAutoRinex(1, 0, 900);
  Windows w;
  w.editor.FillSampleContext();
  w.list.resize(820, 480);
  w.list.show();
  for (int i = 0; i < 80; ++i) w.list.OnWarningMessageTimerTick();
  Pump();
  // Into the tree's docs only when asked: a test run leaves the sources as they were.
  const char* asked = std::getenv("SUITE_SCREENSHOT_DIR");
  const fs::path docs = asked ? fs::path(asked) : fs::temp_directory_path() / ("postcmd-shots-" + std::to_string(::getpid()));
  fs::create_directories(docs);
  EXPECT_TRUE(w.list.grab().save(QString::fromStdString((docs / "post-download-commands.png").string())));
  w.list.CmdGrid->setCurrentCell(0, 0);
  w.list.OnEditBtnClick();
  Pump();
  EXPECT_TRUE(w.editor.grab().save(QString::fromStdString((docs / "post-download-editor.png").string())));
  w.editor.OnCancelBtnClick();
  if (!asked) fs::remove_all(docs);
}
