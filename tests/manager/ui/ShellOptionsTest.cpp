// The options dialog and the command-line help window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/Diagnost.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Selctdir.h"
#include "manager/Settings.h"
#include "manager/ui/Clhlpwin.h"
#include "manager/ui/Mainform.h"
#include "manager/ui/Misc_win.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    plat::testclock::SetWall(978652800 + 43200);  // 5 Jan 2001
    dir = fs::temp_directory_path() / ("optionstest_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "A");
    fs::create_directories(dir / "B");
    ResetSettings();
    SetJustInstalled(0);
    SetOutputPath((dir / "A").string());
    FreeSettingsLayout();
    WriteFreshSettings(dir / "Tolvamir.INI");
    FreeSettingsLayout();
    main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string()}, dir);
    dialogs.Clear();
  }
  void TearDown() override {
    delete SelectDir;
    SelectDir = nullptr;
    dlgWin.reset();
    main.reset();
    DiagLog().Close();
    fs::remove_all(dir);
    plat::testclock::ClearWall();
    plat::testclock::Disable();
  }
  TMiscOptionsEdit& Open() {
    dlgWin = std::make_unique<TMiscOptionsEdit>();
    dlgWin->show();
    return *dlgWin;
  }
  fs::path dir;
  dlg::ScriptedService dialogs;
  std::unique_ptr<TMainfrm> main;
  std::unique_ptr<TMiscOptionsEdit> dlgWin;
};

TEST_F(Options, BlockSizesOutside128To2048AreRefusedWithTheirMessage) {
  TMiscOptionsEdit& d = Open();
  struct Case {
    const char* text;
    bool ok;
  };
  for (const Case& c : {Case{"127", false}, Case{"128", true}, Case{"2048", true}, Case{"2049", false},
                        Case{"abc", false}}) {
    dialogs.Clear();
    d.ZMDnBlkSizeEdit->setText(c.text);
    EXPECT_EQ(d.OnZMDnBlkSizeEditExit(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(dialogs.asked().empty());
      EXPECT_EQ(d.Working().zmodem.downloadBlockSize, std::atoi(c.text));
    } else {
      ASSERT_EQ(dialogs.asked().size(), 1u) << c.text;
      EXPECT_EQ(dialogs.asked()[0].text, "Illegal value for download transfer block size.");
      EXPECT_EQ(dialogs.asked()[0].caption, "ERROR: Data Entry Error");
    }
  }
}

TEST_F(Options, InterFrameTimeoutBelowTheCommandTimeoutShowsTheOrderingMessageAndStays) {
  TMiscOptionsEdit& d = Open();
  d.ZmCmdTimeoutEdit->setText("10");
  ASSERT_TRUE(d.OnZmCmdTimeoutEditExit());
  d.ZmFrameTimeoutEdit->setText("5");
  EXPECT_FALSE(d.OnZmFrameTimeoutEditExit());
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].text,
            "The Inter-frame timeout parameter must be greater than\n or equal to command response "
            "timeout paramter.");
  EXPECT_EQ(d.Working().zmodem.interFrameTimeout, 5);
}

TEST_F(Options, OkWithAMissingOutputPathStaysOpenOnTheOutputsPage) {
  SetOutputPath((dir / "gone").string());
  TMiscOptionsEdit& d = Open();
  ASSERT_EQ(dialogs.asked().size(), 1u);  // told at show already
  EXPECT_EQ(dialogs.asked()[0].caption, "Ouput Path Error");
  d.TabbedNotebook->setCurrentIndex(0);
  d.OnOkClick();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.TabbedNotebook->tabText(d.TabbedNotebook->currentIndex()), "&Outputs");
  EXPECT_EQ(dialogs.asked().back().text,
            "The current output path does not exist.\nYou must set to a valid path before continuing.");
}

TEST_F(Options, ANewOutputPathClosesTheOldLogWithItsLineAndOpensTheNewOne) {
  ASSERT_TRUE(main->OpenDailyLog());
  const fs::path oldLog = dir / "A" / "01005.LOG";
  ASSERT_EQ(DiagLog().Path(), oldLog);
  TMiscOptionsEdit& d = Open();
  d.OnOutPathBrowseButtonClick();
  ASSERT_NE(SelectDir, nullptr);
  EXPECT_FALSE(d.isEnabled());
  SelectDir->SetDirectory(QString::fromStdString((dir / "B").string()));
  SelectDir->OnOkBtnClick();
  EXPECT_TRUE(d.isEnabled());
  EXPECT_EQ(d.OutputPathEdit->text().toStdString(), (dir / "B").string());
  d.OnOkClick();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(GetOutputPath(), (dir / "B").string());
  EXPECT_NE(ReadAll(oldLog).find("CLOSING CURRENT LOG FILE.\n    Openning a new log file in the "
                                 "following directory:\n       " + (dir / "B").string()),
            std::string::npos);
  EXPECT_EQ(DiagLog().Path(), dir / "B" / "01005.LOG");

  // Log off: closed without the line.
  Open();
  dlgWin->LogOutputChkBox->setChecked(false);
  dlgWin->OnLogOutputChkBoxClick();
  dlgWin->OnOkClick();
  EXPECT_FALSE(DiagLog().IsOpen());
  EXPECT_EQ(ReadAll(dir / "B" / "01005.LOG").find("CLOSING"), std::string::npos);
}

TEST_F(Options, WhileATransferRunsOkIsDisabledAndCancelWritesNothing) {
  main->SetReceiverFileDownloadActive(true);
  TMiscOptionsEdit& d = Open();
  EXPECT_FALSE(d.OKBtn->isEnabled());
  EXPECT_FALSE(d.LogOutputChkBox->isEnabled());
  EXPECT_FALSE(main->FileMenu->menuAction()->isEnabled());
  d.VerboseDiagChkBox->setChecked(false);
  d.OnVerboseDiaghkBoxClick();
  d.OnCancelClick();
  EXPECT_EQ(GetDispVerboseDiag(), 1);
  EXPECT_TRUE(main->FileMenu->menuAction()->isEnabled());
  // The stored value shows again at the next opening.
  SetDispVerboseDiag(0);
  main->SetReceiverFileDownloadActive(false);
  Open();
  EXPECT_FALSE(dlgWin->VerboseDiagChkBox->isChecked());
  EXPECT_TRUE(dlgWin->OKBtn->isEnabled());
}

TEST(CmdLineHelp, UsageTextAndPrintingEveryLineOncePerCopy) {
  const QStringList lines = TolvamirUsageLines("Tolvamir");
  ASSERT_GT(lines.size(), 40);
  EXPECT_EQ(lines[0], "Program Usage:");
  EXPECT_EQ(lines[2], "      Tolvamir [option_list secondary_args]");
  EXPECT_TRUE(lines.contains("        -c num"));
  EXPECT_TRUE(lines.contains("        -s y1/d1/h1:m1 y2/d2/h2:m2"));
  EXPECT_TRUE(lines.contains("  Example 3:  Tolvamir -c 2 -u E:scriptsmet.txt"));
  EXPECT_TRUE(lines.contains(QString(20, ' ') +
                             "upload the script file contained in the file located at E:\\scripts\\met.txt"));

  TCmdLineHelpWin w(TolvamirUsageLines, kTolvamirHelpPrintTitle, "Tolvamir");
  w.show();
  EXPECT_EQ(w.windowTitle(), "Command-Line Parameters");
  EXPECT_TRUE(w.MsgMemo->toPlainText().startsWith("Program Usage:\n"));
  // Each description line is seen whole: the memo wraps it instead of cutting it off.
  QApplication::processEvents();
  // (At most a pixel of rounding: without the wrap the longest line runs on by hundreds.)
  EXPECT_LE(w.MsgMemo->horizontalScrollBar()->maximum(), 1);
  // The window is as wide as the text: every usage line is laid out on one line of the
  // memo, none carries its last word alone onto the next, and the window stays on screen.
  w.MsgMemo->document()->documentLayout()->documentSize();  // laid out whole
  for (QTextBlock b = w.MsgMemo->document()->begin(); b.isValid(); b = b.next()) {
    ASSERT_NE(b.layout(), nullptr);
    EXPECT_EQ(b.layout()->lineCount(), 1) << b.text().toStdString();
  }
  EXPECT_LE(w.width(), w.screen()->availableGeometry().width());
  if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) w.grab().save(QString(shots) + "/tolvamir-help.png");
  const QString pdf = QDir::tempPath() + "/clhlp_" + QString::number(::getpid()) + ".pdf";
  auto pages = [&](int copies, bool collate) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
    const int n = w.PrintMemo(printer);
    EXPECT_EQ(printer.docName(), "ZeP -- Command-Line Parameters");
    return n;
  };
  const int one = pages(1, false);
  EXPECT_GE(one, 1);
  EXPECT_EQ(pages(2, true), 2 * one);
  EXPECT_EQ(pages(3, false), 3 * one);
  EXPECT_GT(QFileInfo(pdf).size(), 0);
  QFile::remove(pdf);
}

}  // namespace
