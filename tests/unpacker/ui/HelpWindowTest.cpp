// Skeldorn's command-line help is the suite's shared help window: its usage text, OK and a
// Print button that prints under Skeldorn's document title; closing it enables the menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QToolButton>
#include <cstdlib>

#include "common/ui/Alrt_win.h"
#include "common/ui/Clhlpwin.h"
#include "common/ui/Dialogs.h"
#include "unpacker/Harness.h"
#include "unpacker/ui/Mainform.h"

using namespace unptest;

namespace {

TEST(SkeldornHelp, SharedWindowWithUsageTextAndPrint) {
  ScratchDir dir{"help"};
  dlg::ScriptedService script;
  TAlertWin::SetVariant(TAlertWin::Variant::Skeldorn);
  auto* main = new TMainfrm({}, QString::fromStdString(dir.path.string()), "Skeldorn");
  main->OnCmdLineOptionsMenuClick();
  auto* help = main->findChild<TCmdLineHelpWin*>();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), "Command-Line Parameters");
  EXPECT_EQ(help->PrintTitle(), "ZeP -- Command-Line Parameters");
  EXPECT_FALSE(help->PrintSpeedButton->isHidden());
  EXPECT_EQ(help->PrintSpeedButton->toolTip(), "Print Command-Line Options");
  const QStringList lines = help->MsgMemo->toPlainText().split('\n');
  ASSERT_GT(lines.size(), 10);
  EXPECT_EQ(lines[0], "Program Usage:");
  EXPECT_TRUE(lines[1].endsWith("[-C Ufilename [-N template] [-P outpath]]"));
  EXPECT_TRUE(help->MsgMemo->toPlainText().contains("        -N template"));
  // Printing to a PDF prints every line.
  const QString pdf = QString::fromStdString((dir.path / "help.pdf").string());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  EXPECT_GE(help->PrintMemo(printer), 1);
  EXPECT_EQ(printer.docName(), "ZeP -- Command-Line Parameters");
  if (const char* out = std::getenv("SKELDORN_HELP_SCREENSHOT")) {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(help->grab().save(out, "PNG"));
  }
  help->OnOkBtnClick();
  EXPECT_FALSE(help->isVisible());
  delete main;
  FreeConfigLines();
}

}  // namespace
