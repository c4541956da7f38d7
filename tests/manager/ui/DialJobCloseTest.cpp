// A command-line dial job of the program as it is made, against the simulated modem on a
// ports/COMn pseudo-terminal whose remote never answers: the operator closes the main
// window while the call waits: the job counts as failed (status 1, the reason on stderr) and
// the modem is hung up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/ui/Dialogs.h"
#include "manager/Settings.h"
#include "manager/ui/DialJobFiles.h"
#include "manager/ui/Forms.h"
#include "manager/ui/Mainform.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "support/Patience.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the modem was sent, in order: its log has a line per write ("<ms> > <bytes>"), and a
// command may come in several writes.
std::string SentToModem(const std::string& log) {
  std::string sent;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(" > ");
    if (at != std::string::npos && at > 0 && line.find_first_not_of("0123456789") == at) sent += line.substr(at + 3);
  }
  return sent;
}

class DialJobClose : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dialclose_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    portLink = plat::ProgramDir() / "ports" / "COM13";
    fs::create_directories(portLink.parent_path());
    std::error_code ec;
    fs::remove(portLink, ec);
  }
  void TearDown() override {
    if (Mainfrm) DestroyTolvamirForms();
    modem.Kill(500);
    std::error_code ec;
    fs::remove(portLink, ec);
    fs::remove_all(dir, ec);
  }
  template <class F>
  bool PumpUntil(F done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::WideMs(ms));
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  fs::path dir, portLink;
  dlg::ScriptedService dialogs;
  plat::ChildProcess modem;
};

TEST_F(DialJobClose, ClosedDuringTheDialEndsWithStatusOne) {
  plat::SpawnRequest r;
  r.argv = {std::string(SUITE_BIN_DIR) + "/modemsim", "--link", portLink.string(), "--dial-delay", "600000",
            "--log", (dir / "modem.log").string()};
  std::string err;
  ASSERT_TRUE(modem.Start(r, &err)) << err;
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(portLink); }, 1000));

  ASSERT_TRUE(WriteDialJobFiles(dir, 12));  // COM13

  CreateTolvamirForms({(dir / "Tolvamir").string(), "-c", "1"}, dir);
  TMainfrm& m = *Mainfrm;
  bool closed = false;
  QObject::connect(&m, &TMainfrm::MainWindowClosed, [&] { closed = true; });
  ShowTolvamirMainWindow();
  // The call is out: the modem has the dial command and waits for the remote.
  ASSERT_TRUE(PumpUntil([&] { return SentToModem(Slurp(dir / "modem.log")).find("ATD") != std::string::npos; }, 12000))
      << Slurp(dir / "modem.log");

  ::testing::internal::CaptureStderr();
  m.close();  // the close box
  const bool ended = PumpUntil([&] { return closed; }, 6000);
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_EQ(TolvamirExitStatus(), 1);
  EXPECT_NE(stderrText.find("closed before the call was connected"), std::string::npos) << stderrText;
  // The call ended as its Cancel ends it: the modem was sent its hang-up string after the dial.
  auto hungUp = [&] {
    const std::string sent = SentToModem(Slurp(dir / "modem.log"));
    const std::size_t dial = sent.find("ATD");
    return dial != std::string::npos && sent.find("+++", dial) != std::string::npos &&
           sent.find("ATH0", dial) != std::string::npos;
  };
  EXPECT_TRUE(PumpUntil(hungUp, 2000)) << Slurp(dir / "modem.log");
}

}  // namespace
