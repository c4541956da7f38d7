// The dialogs that edit a working copy, under a real window manager (Xvfb and openbox),
// while the operator minimises the program and brings it back: the window manager hides
// and shows the open dialog with the main window, and what the operator did in it is still
// there (a dialog that started over on that showing dropped it, and came back elsewhere);
// OK then stores it, as the settings file written at exit shows.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "support/Patience.h"
#include "support/Xdisplay.h"
#include "support/StartOnDisplay.h"
#include "support/TextFile.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XDisplay;
using testsupport::ReadText;
using testsupport::ReplaceAll;

struct EditedDialog {
  const char* title;
  std::vector<std::string> open;  // from the main window
  std::vector<std::string> edit;  // in the dialog
  int okX, okY;
  const char* stored;  // a line of the settings file once OK has stored the edit
};

struct Program {
  const char* program;
  const char* title;
  const char* ini;  // {DIR} is its directory
  std::vector<std::string> exit;
  std::vector<EditedDialog> dialogs;
};

const Program kPrograms[] = {
    {"Drelk", "Drelk (DRELK)",
     "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\nSCRATCH_DIR={DIR}\n\n[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n"
     "[DIR]\nNUM_DIR=1\nUFILEDIRS={DIR}/Data\nRINEXDIRS={DIR}\nBESDIRS={DIR}\nPROCUFILESDIRS={DIR}\n",
     {"alt+f", "x"},
     // Its Delete button takes the one entry out.
     {{"Directories", {"alt+c", "d"}, {"click 320 -24"}, -195, -24, "NUM_DIR=0\n"}}},
    {"Yarnholt", " The Quillfen, Inc. -- FTP Program",
     "[WINDOWS]\nMAINWIN=0,40,30,700,480,421,472\n[MISC]\nLOG_FILE=No\nLOGFILE_PATH={DIR}/Data\nAUTO_CNT_ATTEMPTS=5,360\n"
     "[FTPSITES]\nHOSTNAME=Site A\nHOSTADDR=old.host\n",
     {"alt+f", "e"},
     {{"FTP Site Selection/Connection", {"alt+c", "f"}, {"click 336 121", "ctrl+a", "type edited.host"}, -137, -24,
       "HOSTADDR=edited.host\n"},
      {"FTP Configuration", {"alt+c", "o"}, {"click 325 86", "ctrl+a", "type 7"}, -138, -24,
       "AUTO_CNT_ATTEMPTS=7,360\n"}}},
};

void PrintTo(const Program& t, std::ostream* os) { *os << t.program; }

class DialogRestore : public ::testing::TestWithParam<Program> {
 protected:
  void TearDown() override {
    if (p.Running()) p.Kill(500);
  }
  XDisplay x;
  plat::ChildProcess p;
};

TEST_P(DialogRestore, WhatWasDoneInADialogStaysWhenTheProgramIsMinimisedAndRestored) {
  const Program& t = GetParam();
  ASSERT_TRUE(x.Ready()) << x.Error();
  const fs::path bin = SUITE_BIN_DIR;
  ASSERT_TRUE(fs::exists(bin / t.program)) << t.program << " is not built";
  const fs::path dir = bin.parent_path() / "test-scratch" / ("restore-" + std::to_string(::getpid()) + "-" + t.program);
  fs::remove_all(dir);
  fs::create_directories(dir / "Data");
  ::setenv("DRELK_LOCK_DIR", (dir / "drelk-lock").c_str(), 1);
  std::error_code ec;
  fs::create_hard_link(bin / t.program, dir / t.program, ec);
  if (ec) fs::copy_file(bin / t.program, dir / t.program);
  const fs::path ini = dir / (std::string(t.program) + ".INI");
  std::ofstream(ini) << ReplaceAll(t.ini, "{DIR}", dir.string());
  std::string err;
  const XDisplay::Window main = testsupport::StartOnDisplay(x, p, dir, t.program, t.title, &err);
  ASSERT_TRUE(err.empty()) << err;
  ASSERT_NE(main, 0u) << ReadText(dir / "stderr.txt") << x.WhyNoWindow(p.Pid());
  for (const EditedDialog& d : t.dialogs) {
    SCOPED_TRACE(d.title);
    ASSERT_TRUE(x.Activate(main));
    for (const std::string& k : d.open) ASSERT_TRUE(x.Press(main, k));
    const XDisplay::Window w = x.WaitForWindow(p.Pid(), d.title, 10000);
    ASSERT_NE(w, 0u) << x.TopLevelWindows();
    ASSERT_TRUE(x.Activate(w));
    for (const std::string& k : d.edit) ASSERT_TRUE(x.Press(w, k));
    const XDisplay::Rect placed = x.Frame(w);
    ASSERT_EQ(x.Xdotool({"windowminimize", "--sync", std::to_string(main)}), 0);
    ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, 5000)) << "the dialog stayed with the program minimised";
    // As a click on the program's task button (a modal dialog keeps the focus then).
    ASSERT_EQ(x.Xdotool({"windowactivate", std::to_string(main)}), 0);
    ASSERT_TRUE(x.WaitUntil([&] { return x.Mapped(w) && x.Mapped(main); }, 5000))
        << "the program did not come back with its dialog";
    ASSERT_TRUE(x.Activate(w));
    EXPECT_TRUE(x.WaitUntil([&] { return x.Frame(w) == placed; }, 3000)) << "the dialog came back elsewhere";
    ASSERT_TRUE(x.Click(w, d.okX, d.okY));
    if (!x.WaitUntil([&] { return !x.Mapped(w); }, 5000)) {
      ADD_FAILURE() << "OK did not end the dialog";
      ASSERT_TRUE(x.Key("Escape"));
      ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, 5000));
    }
  }
  ASSERT_TRUE(x.Activate(main));
  for (const std::string& k : t.exit) ASSERT_TRUE(x.Press(main, k));
  ASSERT_TRUE(p.WaitMs(testsupport::WideMs(10000))) << "the program did not end on File, Exit";
  const std::string written = ReadText(ini);
  for (const EditedDialog& d : t.dialogs)
    EXPECT_NE(written.find(d.stored), std::string::npos) << d.title << ": no " << d.stored << "in\n" << written;
  if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Programs, DialogRestore, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& i) { return std::string(i.param.program); });

}  // namespace
