// Yarnholt's dialogs under a real window manager (Xvfb and openbox) while the operator
// minimises the program and brings it back: the window manager hides and shows the open
// dialog with the main window, and what the operator had typed is still there (a dialog
// that started over on that showing dropped it); OK then stores it, as the settings file
// written at exit shows.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Process.h"
#include "support/Patience.h"
#include "support/Xdisplay.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XDisplay;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TypedDialog {
  const char* title;
  const char* menuKey, *itemKey;
  int fieldX, fieldY;  // a field of the dialog, clicked before typing
  const char* typed;
  int okX, okY;        // its OK button (from the client area's right and bottom)
  const char* stored;  // the line of the settings file that the typed text makes
};

const TypedDialog kDialogs[] = {
    {"FTP Site Selection/Connection", "alt+c", "f", 336, 121, "edited.host", -137, -24, "HOSTADDR=edited.host\n"},
    {"FTP Configuration", "alt+c", "o", 325, 86, "7", -138, -24, "AUTO_CNT_ATTEMPTS=7,360\n"},
};

TEST(FtpDialogsRestored, WhatWasTypedStaysWhenTheProgramIsMinimisedAndRestored) {
  XDisplay x;
  ASSERT_TRUE(x.Ready()) << x.Error();
  const fs::path bin = SUITE_BIN_DIR;
  const fs::path dir = bin.parent_path() / "test-scratch" / ("ftp-restore-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Data");
  std::error_code ec;
  fs::create_hard_link(bin / "Yarnholt", dir / "Yarnholt", ec);
  if (ec) fs::copy_file(bin / "Yarnholt", dir / "Yarnholt");
  std::ofstream(dir / "Yarnholt.INI") << "[WINDOWS]\nMAINWIN=0,40,30,700,480,421,472\n[MISC]\nLOG_FILE=No\nLOGFILE_PATH="
                                      << (dir / "Data").string() << "\nAUTO_CNT_ATTEMPTS=5,360\n[FTPSITES]\nHOSTNAME=Site A\nHOSTADDR=old.host\n";
  plat::ChildProcess p;
  XDisplay::Window main = 0;
  {
    testsupport::OnDisplay on(x);
    plat::SpawnRequest r;
    r.argv = {(dir / "Yarnholt").string()};
    r.workingDir = dir;
    r.stderrPath = dir / "stderr.txt";
    r.endWithParent = true;
    std::string err;
    ASSERT_TRUE(p.Start(r, &err)) << err;
    main = x.WaitForWindow(p.Pid(), " The Quillfen, Inc. -- FTP Program", 20000);
  }
  ASSERT_NE(main, 0u) << ReadText(dir / "stderr.txt") << x.WhyNoWindow(p.Pid());
  for (const TypedDialog& d : kDialogs) {
    SCOPED_TRACE(d.title);
    ASSERT_TRUE(x.Activate(main));
    ASSERT_TRUE(x.Key(d.menuKey));
    ASSERT_TRUE(x.Key(d.itemKey));
    const XDisplay::Window w = x.WaitForWindow(p.Pid(), d.title, 10000);
    ASSERT_NE(w, 0u) << x.TopLevelWindows();
    ASSERT_TRUE(x.Activate(w));
    ASSERT_TRUE(x.Click(w, d.fieldX, d.fieldY));
    ASSERT_TRUE(x.Key("ctrl+a"));
    ASSERT_EQ(x.Xdotool({"type", "--delay", "20", d.typed}), 0);
    const XDisplay::Rect placed = x.Client(w);
    ASSERT_EQ(x.Xdotool({"windowminimize", "--sync", std::to_string(main)}), 0);
    ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, 5000)) << "the dialog stayed with the program minimised";
    ASSERT_TRUE(x.Activate(main));
    ASSERT_TRUE(x.WaitUntil([&] { return x.Mapped(w); }, 5000)) << "the dialog did not come back with the program";
    EXPECT_EQ(x.Client(w), placed) << "the dialog moved";
    ASSERT_TRUE(x.Activate(w));
    ASSERT_TRUE(x.Click(w, d.okX, d.okY));
    if (!x.WaitUntil([&] { return !x.Mapped(w); }, 5000)) {
      ADD_FAILURE() << "OK did not end the dialog (moved from where it was typed in?)";
      ASSERT_TRUE(x.Key("Escape"));
      ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, 5000));
    }
  }
  ASSERT_TRUE(x.Activate(main));
  ASSERT_TRUE(x.Key("alt+f"));
  ASSERT_TRUE(x.Key("e"));
  ASSERT_TRUE(p.WaitMs(testsupport::WideMs(10000))) << "the program did not end on File, Exit";
  const std::string ini = ReadText(dir / "Yarnholt.INI");
  for (const TypedDialog& d : kDialogs) EXPECT_NE(ini.find(d.stored), std::string::npos) << d.stored << "in\n" << ini;
  if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
}

}  // namespace
