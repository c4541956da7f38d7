// The receiver files window's whole road against the simulated receiver in-process (its
// file memory a directory, its ZModem side lrzsz's sz): two generated U-files listed with
// their times and sizes, the memory window's figures, a download byte-identical to the
// receiver's files under their output names, the real unpacker and converter of the build
// with the RINEX read by RTKLIB, the post-download command run once per file with that
// file's names, and a delete that removes exactly the selected file on the receiver. The
// window before that delete is saved as receiver-files.png in $SUITE_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"
#include "link/SimPort.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "sim/rxsim/Rxsim.h"
#include "support/Spawn.h"
#include "support/TurnTimes.h"
#include "transfer/ZmTestSupport.h"
#include "transfer/Zmdmxfer.h"
#include "transfer/ui/Rcvrfils.h"
#include "transfer/ui/Rmemstwn.h"
#include "transfer/ui/Xferforms.h"
#include "transfer/ui/FilesLinkSide.h"

namespace fs = std::filesystem;

namespace {

long LineCount(const fs::path& p) {
  const std::string s = Slurp(p);
  return std::count(s.begin(), s.end(), '\n');
}

class RcvrFilesRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zmtest::ScratchDir("files-road");
    fs::create_directories(root / "rx");
    fs::create_directories(root / "out");
    ResetSettings();
    SetCommPortParams(0, 115200, 0, 8, 0);
    testsupport::StretchTurnTime(115200);
    SetUseRtsCtsHandshake(1);
    SetUseDtrDsrHandshake(0);
    SetOutputPath((root / "out").string());
    ZmodemParmsRec z = GetZmodemParms();
    z.startupTimeout = 10;
    z.interFrameTimeout = 10;
    z.commandTimeout = 5;
    SetZmodemParms(z);
    host::Install(&alerts);
    forms = CreateTransferForms();
    rxsim::Config c;
    c.filesDir = (root / "rx").string();
    c.baud = 115200;
    rx = std::make_unique<rxsim::Receiver>(c);
    rxsim::AddStandardModules(*rx);
    state = std::make_shared<ScriptPort::State>();
    link = std::make_unique<C_LinkControl>(&linkHost, SimFactory(state, rx.get()));
    ok = link->OpenCommPort(false);
    side.link = link.get();
    InstallRcvrFilesMainSide(&side);
    InstallZmXferHost(&side);
  }
  void TearDown() override {
    InstallZmXferHost(nullptr);
    InstallRcvrFilesMainSide(nullptr);
    DestroyTransferForms();
    host::Install(nullptr);
    link.reset();
    rx.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Events and the packet timer (while the window lets it poll) in real time until done().
  bool RunUntil(const std::function<bool()>& done, int maxMs) {
    const std::int64_t until = plat::MonoMs() + testsupport::WideMs(maxMs);
    while (plat::MonoMs() < until) {
      if (done()) return true;
      QApplication::processEvents();
      if (side.polling && link->IsPacketTimerRunning()) link->OnPacketTimerTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  std::string Why() const { return "alerts:\n" + alerts.alerts + "\ndiagnostics:\n" + side.diag; }

  bool ok = false;
  fs::path root;
  AlertHost alerts;
  dlg::ScriptedService dialogs;
  std::vector<std::pair<std::string, QWidget*>> forms;
  std::unique_ptr<rxsim::Receiver> rx;
  LinkControlHost linkHost;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_LinkControl> link;
  LinkSide side;
};

TEST_F(RcvrFilesRoad, ListDownloadConvertPostCommandsAndDelete) {
  const std::string bin = SUITE_BIN_DIR;
  for (const char* p : {"ufilegen", "Skeldorn", "Brenquad"})
    ASSERT_TRUE(fs::exists(bin + "/" + p)) << p << " is not built";
  const bool rtklib = testsupport::SpawnAndWait({"rnx2rtkp", "-?"}, {}, true, true) >= 0;
  ASSERT_TRUE(ok);
  // Two sessions of one day; the second stored under a lower-case name, which the output
  // name (and every name derived from it) gives in upper case.
  const fs::path a = root / "rx" / "UPQRSA25.349", b = root / "rx" / "upqrsb25.349";
  ASSERT_EQ(testsupport::SpawnAndWait({bin + "/ufilegen", "--model", "standard", "--week", "2397", "--start",
                                       "90000", "--duration", "1800", "--interval", "30", "--site", "PQRS",
                                       "--session", "A", a.string()},
                                      {}, true),
            0);
  ASSERT_EQ(testsupport::SpawnAndWait({bin + "/ufilegen", "--model", "standard", "--week", "2397", "--start",
                                       "97200", "--duration", "1200", "--interval", "30", "--site", "PQRS",
                                       "--session", "B", b.string()},
                                      {}, true),
            0);
  std::ofstream(root / "rx" / ".rxsim-times") << "UPQRSA25.349 2397 90000 2397 91800\n"
                                                 "upqrsb25.349 2397 97200 2397 98400\n";
  const std::string bytesA = Slurp(a), bytesB = Slurp(b);
  ASSERT_FALSE(bytesA.empty() || bytesB.empty());

  // The post-download command: a script that writes its arguments to a file.
  const fs::path script = root / "postcmd.sh", runs = root / "runs.txt";
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >>'" << runs.string()
                        << "'\necho >>'" << runs.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  PostCommandRec cmd;
  cmd.commandLine = script.string() + " $UF$ $FPUF$ $RXOF$ $SSSS$ $ALMF$";
  cmd.enabled = 1;
  cmd.wait = 1;
  SetNumPostDldCmd(1);
  SetPostCommand(0, cmd);
  SetAutoDecompress(1);
  SetAutoRinex(1, 0, 900);
  SetEnablePostDldCmd(1);

  TRcvrFilesWin& w = *RcvrFilesWin;
  w.show();
  ASSERT_TRUE(RunUntil([&] { return w.Sequence().State() == 17 && w.Sequence().FilesLoaded() >= 0; }, 20000))
      << Why();
  EXPECT_EQ(w.FilesGroupBox->title(), " Receiver Files (Total Files = 2) ");
  ASSERT_EQ(w.FileListGrid->rowCount(), 3);
  auto cell = [&](int r, int c) { return w.FileListGrid->item(r, c)->text().toStdString(); };
  EXPECT_EQ(cell(1, 2), "UPQRSA25.349");
  EXPECT_EQ(cell(2, 2), "UPQRSB25.349");
  EXPECT_EQ(cell(1, 4), "349/01:00:00");
  EXPECT_EQ(cell(1, 5), "349/01:30:00");
  EXPECT_EQ(cell(2, 4), "349/03:00:00");
  EXPECT_EQ(cell(2, 5), "349/03:20:00");
  // The receiver reports whole kilobytes.
  const auto kb = [](const std::string& s) { return std::to_string((s.size() + 1023) / 1024 * 1024); };
  EXPECT_EQ(cell(1, 6), kb(bytesA));
  EXPECT_EQ(cell(2, 6), kb(bytesB));

  // The memory window: the receiver's total and free memory, the file system's share of an
  // 8 MB memory, and the table's files in 504-byte sectors.
  w.OnShowMemoryMapMenuItemClick();
  ASSERT_TRUE(RcvrMemStatWn->isVisible());
  const auto sectors = [](std::size_t n) {
    const long long extra = std::max(0LL, static_cast<long long>(n) - 464);
    return ((extra + 503) / 504 + 1) * 512;
  };
  const long long usedOnRx = sectors(bytesA.size()) + sectors(bytesB.size());
  const long long inTable = sectors(std::stoul(kb(bytesA))) + sectors(std::stoul(kb(bytesB)));
  EXPECT_EQ(RcvrMemStatWn->TotMemPanel->text().toLongLong(), 8388608);
  EXPECT_EQ(RcvrMemStatWn->BootFatDirPanel->text().toLongLong(), 29184);
  EXPECT_EQ(RcvrMemStatWn->ResvMemPanel->text().toLongLong(), 512);
  EXPECT_EQ(RcvrMemStatWn->FreeMemPanel->text().toLongLong(), 8388608 - 29184 - 512 - usedOnRx);
  EXPECT_EQ(RcvrMemStatWn->FilePanel->text().toLongLong(), inTable);
  EXPECT_EQ(RcvrMemStatWn->UnAvailPanel->text().toLongLong(), usedOnRx - inTable);
  RcvrMemStatWn->hide();

  // Download both.
  w.OnSelectAllMenuItemClick();
  ASSERT_TRUE(w.DownloadBtn->isEnabled());
  w.OnDownloadBtnClick();
  ASSERT_TRUE(RunUntil([&] { return w.Sequence().State() >= 9; }, 2000)) << Why();
  // Transfer, conversions, one command run per file, then the reload.
  ASSERT_TRUE(RunUntil(
      [&] {
        return LineCount(runs) >= 2 &&
               w.Sequence().State() == 17 && w.Sequence().FilesLoaded() >= 0;
      },
      120000))
      << "state " << w.Sequence().State() << "\n" << Why();
  const fs::path out = root / "out";
  EXPECT_EQ(Slurp(out / "UPQRSA25.349"), bytesA);
  EXPECT_EQ(Slurp(out / "UPQRSB25.349"), bytesB);
  for (const char* n : {"BPQRSA25.349", "EPQRSA25.349", "SPQRSA25.349", "BPQRSB25.349", "ALM25.349",
                        "PQRS349A.25O", "PQRS349A.25N", "PQRS349B.25O", "PQRS349B.25N"})
    EXPECT_TRUE(fs::is_regular_file(out / n) && fs::file_size(out / n) > 0) << n << "\n" << Why();
  EXPECT_EQ(Slurp(runs), "UPQRSA25.349|" + (out / "UPQRSA25.349").string() + "|PQRS349A.25O|PQRS|ALM25.349|\n" +
                             "UPQRSB25.349|" + (out / "UPQRSB25.349").string() + "|PQRS349B.25O|PQRS|ALM25.349|\n");
  if (rtklib) {
    const fs::path pos = root / "a.pos";
    EXPECT_EQ(testsupport::SpawnAndWait({"rnx2rtkp", "-p", "0", "-o", pos.string(), (out / "PQRS349A.25O").string(),
                                         (out / "PQRS349A.25N").string()},
                                        {}, true, true),
              0);
    std::ifstream in(pos);
    int fixes = 0;
    for (std::string line; std::getline(in, line);) fixes += !line.empty() && line[0] != '%';
    EXPECT_GT(fixes, 30) << "RTKLIB read no positions from the RINEX files";
  }

  // Delete the second file only; the first stays on the receiver.
  ASSERT_EQ(w.FilesGroupBox->title(), " Receiver Files (Total Files = 2) ");
  dialogs.PushAnswer(dlg::Answer::No);  // its output file exists: not renamed
  w.FileListGridClick(2);
  ASSERT_TRUE(w.DeleteBtn->isEnabled());
  if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR"))
    w.grab().save(QString(shots) + "/receiver-files.png");
  w.OnDeleteBtnClick();
  ASSERT_TRUE(RunUntil([&] { return w.Sequence().State() == 17 && w.FilesGroupBox->title().contains("= 1"); },
                       30000))
      << Why();
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(cell(1, 2), "UPQRSA25.349");
  // The delete ran the commands over no file: the download list was used up.
  EXPECT_EQ(LineCount(runs), 2);
  if (!rtklib) GTEST_SKIP() << "rnx2rtkp (Debian package rtklib) is not installed: the RINEX files were not read";
}

}  // namespace
