// The windows driven through their handlers, offscreen, with scripted message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui/Alrt_win.h"
#include "common/ui/Dialogs.h"
#include "platform/Clock.h"
#include "unpacker/Harness.h"
#include "unpacker/ui/Imgcvtwn.h"
#include "unpacker/ui/Iofilwin.h"
#include "unpacker/ui/Mainform.h"
#include "unpacker/ui/Outpthwn.h"

using namespace unptest;

namespace {

struct Program {
  ScratchDir dir{"forms"};
  dlg::ScriptedService script;
  TMainfrm* main;
  TIOFilesForm* io;
  TImageConvertForm* conv;
  TOutPathForm* out;
  explicit Program(std::vector<std::string> args = {}) {
    TAlertWin::SetVariant(TAlertWin::Variant::Skeldorn);
    fs::create_directories(dir.path / "out");
    main = new TMainfrm(args, QString::fromStdString(dir.path.string()), "Skeldorn");
    io = new TIOFilesForm(main);
    conv = new TImageConvertForm(main);
    out = new TOutPathForm(main);
    main->SetForms(io, conv, out);
    main->Settings().outputPath = (dir.path / "out").string();
  }
  ~Program() {
    conv->close();
    io->close();
    delete main;
    FreeConfigLines();
  }
};

}  // namespace

TEST(Forms, FirstStartWritesDefaultSettingsAfterSayingSo) {
  Program p;
  ASSERT_FALSE(p.script.asked().empty());
  EXPECT_EQ(p.script.asked()[0].text, "A default set of parameters will be used and written the file Skeldorn.INI.");
  EXPECT_EQ(p.script.asked()[0].caption, "ERROR: Could not open configuration (.INI) file.");
  EXPECT_TRUE(fs::exists(p.dir / "Skeldorn.INI"));
}

TEST(Forms, AlertSlotsOpenAndCloseTheirWindows) {
  Program p;
  testing::internal::CaptureStderr();
  p.main->ShowAlert(6, 3, 5000, "Checksum error was on record type 3\n");
  p.main->ShowAlert(5, 3, 30000, "   Specified U-File does not exist.  Cannot Continue!\n\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Skeldorn: ALERT: Checksum error was on record type 3\n"
            "Skeldorn: ALERT: Specified U-File does not exist.  Cannot Continue!\n");
  ASSERT_NE(p.main->AlertWindow(6), nullptr);
  EXPECT_TRUE(p.main->AlertWindow(6)->isVisible());
  EXPECT_TRUE(p.main->AlertWindow(5)->isVisible());
  p.main->ShowAlert(5, 1, 0, "");
  EXPECT_EQ(p.main->AlertLevel(6), 3);
  p.main->ShowAlert(6, 3, 5000, "second");
  EXPECT_EQ(p.main->AlertWindow(6)->Lines().join("\n").toStdString().find("second"), std::string::npos);
  p.main->ShowAlert(6, 1, 0, "");
  EXPECT_EQ(p.main->AlertWindow(6), nullptr);
  EXPECT_EQ(p.main->AlertLevel(6), 1);
  p.main->ShowAlert(5, 2, 1000, "x");
  p.main->ShowAlert(7, 0, 0, "");
  EXPECT_EQ(p.main->AlertWindow(5), nullptr);
  EXPECT_EQ(p.main->AlertLevel(5), 0);
}

TEST(Forms, NameEditsRefuseBadNamesAndTrackEdits) {
  EXPECT_FALSE(TIOFilesForm::ValidOutputName(""));
  EXPECT_FALSE(TIOFilesForm::ValidOutputName(".."));
  EXPECT_FALSE(TIOFilesForm::ValidOutputName("A/B"));
  EXPECT_TRUE(TIOFilesForm::ValidOutputName("B_X.001"));
  EXPECT_EQ(TIOFilesForm::OrderText(10, false), "Sorted");
  EXPECT_EQ(TIOFilesForm::OrderText(9, true), "Out of order (will be sorted)");
  EXPECT_EQ(TIOFilesForm::OrderText(8, false), "Out of order (will not be sorted)");
  EXPECT_EQ(TIOFilesForm::OrderText(7, false), "Mostly Disordered (may not be U-File)");
  EXPECT_EQ(TIOFilesForm::OrderText(3, false), "Disordered (likey not a U-File)");
  Program p;
  fs::copy_file(fs::path(SUITE_FIXTURES) / "unpacker" / "UTST1B26.349", p.dir / "UTST1B26.349");
  p.io->show();
  p.script.Clear();
  p.script.PushPath(QString::fromStdString((p.dir / "UTST1B26.349").string()));
  p.io->OnInBrowseBtnClick();
  ASSERT_TRUE(p.io->InputChosen());
  EXPECT_EQ(p.io->OrderedEdit->text(), "Sorted");
  EXPECT_EQ(p.io->NameEdits[unpk::kOutB]->text(), "BTST1B26.349");
  p.io->NameEdits[unpk::kOutB]->setText("..");
  p.io->OnBFileEditExit();
  ASSERT_EQ(p.script.asked().size(), 2u);  // the file picker, then the refusal
  EXPECT_EQ(p.script.asked()[1].text, "Illegal character(s) in B-File name.");
  EXPECT_EQ(p.script.asked()[1].caption, "ERROR: Data Entry Error");
  p.io->NameEdits[unpk::kOutB]->setText("BOTHER.001");
  p.io->OnBFileEditExit();
  EXPECT_TRUE(p.io->NamesEdited());
  EXPECT_TRUE(p.io->AutoNameButton->isEnabled());
  p.io->NameEdits[unpk::kOutB]->setText("BTST1B26.349");
  p.io->OnBFileEditExit();
  EXPECT_FALSE(p.io->NamesEdited());
  EXPECT_FALSE(p.io->AutoNameButton->isEnabled());
}

TEST(Forms, InteractiveConversionAsksBeforeOverwritingAndClosesAfterFiveSeconds) {
  plat::testclock::Enable();
  {
    Program p;
    fs::copy_file(fs::path(SUITE_FIXTURES) / "unpacker" / "UTST1B26.349", p.dir / "UTST1B26.349");
    for (const char* n : {"BTST1B26.349", "ETST1B26.349", "ALM26.349"}) ufg::WriteFile((p.dir / "out" / n).string(), {1});
    p.main->OnConvertMenuClick();
    EXPECT_FALSE(p.main->MenusEnabled());
    p.script.Clear();
    p.script.PushPath(QString::fromStdString((p.dir / "UTST1B26.349").string()));
    p.io->OnInBrowseBtnClick();
    p.script.PushAnswer(dlg::Answer::No);
    p.io->OnConvertBtnClick();
    ASSERT_EQ(p.script.asked().size(), 2u);
    EXPECT_EQ(p.script.asked()[1].caption, "Existing Output File(s)");
    EXPECT_EQ(p.script.asked()[1].text,
              "The following files already exists:\n\n     BTST1B26.349\n     ETST1B26.349\n     ALM26.349\n\nDo you want to overwrite them?");
    EXPECT_TRUE(p.io->isVisible());
    p.script.PushAnswer(dlg::Answer::Yes);
    p.io->OnConvertBtnClick();
    EXPECT_FALSE(p.io->isVisible());
    ASSERT_TRUE(p.conv->isVisible());
    for (int i = 0; i < 100 && !p.conv->Ended(); ++i) p.conv->OnFileConvertTimerTick();
    ASSERT_TRUE(p.conv->Ended());
    EXPECT_EQ(p.conv->DoneLabel->text(), "Translation Complete");
    EXPECT_EQ(p.conv->BFileLabel->text(), "C-File");
    for (int i = 0; i < 3; ++i) p.conv->OnCloseWinTimerTick();
    EXPECT_TRUE(p.conv->isVisible());  // not five seconds yet
    plat::testclock::Advance(5100);
    for (int i = 0; i < 3; ++i) p.conv->OnCloseWinTimerTick();
    EXPECT_FALSE(p.conv->isVisible());
    EXPECT_TRUE(p.main->MenusEnabled());
    EXPECT_EQ(fs::file_size(p.dir / "out" / "ALM26.349"), 2240u);
    EXPECT_FALSE(fs::exists(p.dir / "out" / "ZTST1B26.349"));  // interactive runs write no report
  }
  plat::testclock::Disable();
}

TEST(Forms, OutputPathDialogKeepsOnlyAnExistingDirectory) {
  Program p;
  p.main->Settings().outputPath = (p.dir / "nowhere").string();
  p.script.Clear();
  p.out->show();
  ASSERT_EQ(p.script.asked().size(), 1u);
  EXPECT_EQ(p.script.asked()[0].caption, "Ouput Path Error");
  p.out->OnOKBtnClick();
  EXPECT_TRUE(p.out->isVisible());
  EXPECT_EQ(p.script.asked().size(), 2u);
  p.out->OnCancelBtnClick();
  EXPECT_FALSE(p.out->isVisible());
  EXPECT_TRUE(p.main->MenusEnabled());
}
