// The firmware upload's sequence without its window, against a scripted receiver and
// operator on a manual clock: the whole road to the burn, the refusals, the operator's
// cancel in each phase, a line cut during the upload.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <functional>

#include "link/Rxmsgid.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "transfer/Fwupld.h"
#include "transfer/Fwupldseq.h"
#include "transfer/ZmTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The receiver, the operator and the window as the sequence sees them; every call noted.
struct ScriptedHost : FwUpldSeqHost {
  // The receiver.
  bool portActive = true, linkOpen = true, modem = false, carrier = true;
  std::string identity = "RK40";
  bool netCardOn = false;
  int portLetter = 'C';
  int freeMemory = 8 * 1024 * 1024;
  double recordInterval = 1.0;
  std::int64_t ack = -1, nak = -1;
  int inputWaiting = 0;
  // The operator: answers in turn, then yes.
  std::deque<bool> answers;
  bool uploadStarts = true;

  std::vector<int> requested;
  std::vector<std::string> said;  // boxes, questions, alerts and commands, in order
  std::string status;
  unsigned colour = 0;
  bool timerOn = false, closed = false, ended = false, windowEnabled = true, polling = true;
  bool buttons[4] = {true, true, true, true};
  std::vector<bool> uploadActive;
  std::string uploadPath, uploadRemote;
  std::uint32_t fsh = 0;
  int deletes = 0;

  bool PortActive() override { return portActive; }
  void Request(int msgId, bool) override { requested.push_back(msgId); }
  void CancelRequest(int msgId) override { said.push_back("cancel request " + std::to_string(msgId)); }
  void CancelRequests() override {}
  std::int64_t CopyRid(RidReplyRec& r) override {
    std::snprintf(r.modelCode, sizeof r.modelCode, "%s", identity.c_str());
    return 1;
  }
  std::int64_t CopyGis(GisReplyRec& r) override {
    r.value25 = freeMemory;
    std::snprintf(r.text42, sizeof r.text42, "2.10");
    return 1;
  }
  std::int64_t CopyLpc(LpcReplyRec& r) override {
    r.on = netCardOn ? 1 : 0;
    return 1;
  }
  std::int64_t CopyInf(InfReplyRec& r) override {
    r.recordInterval = recordInterval;
    return 1;
  }
  void RefreshReceiverType() override {}
  int PortLetter() override { return portLetter; }
  std::int64_t AckStamp() override { return ack; }
  std::int64_t NakStamp() override { return nak; }
  void SendFsh(std::uint32_t crc) override {
    fsh = crc;
    said.push_back("FSH");
  }
  void SendFilDeleteAll() override {
    ++deletes;
    said.push_back("delete");
  }
  void SendLpcOn() override { said.push_back("LPC"); }
  void SendIniReset() override { said.push_back("INI"); }
  bool LinkOpen() override { return linkOpen; }
  int InputWaiting() override { return inputWaiting; }
  void DrainInput() override { inputWaiting = 0; }
  void LineTo9600() override { said.push_back("9600"); }
  bool CarrierPresent() override { return carrier; }
  int TurnTimeMs() override { return 100; }
  bool ModemLink() override { return modem; }
  void StopPolling() override { polling = false; }
  void StartPolling() override { polling = true; }
  void SetFirmwareUploadActive(bool on) override { uploadActive.push_back(on); }
  void EndProgram() override { ended = true; }
  void Alert(int, int, const std::string& text) override { said.push_back("alert: " + text); }
  void Box(const std::string&, const std::string& title, Icon) override { said.push_back("box: " + title); }
  bool AskYesNo(const std::string&, const std::string& title, Icon) override {
    said.push_back("ask: " + title);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void TimedMessage(const std::string&, const std::string&) override {}
  void HideTimedMessage() override {}
  void BusyCursor(bool) override {}
  void ResetIdleTimer() override {}
  void WaitInPlace(int ms) override { plat::SleepMs(ms); }
  bool StartUpload(const ZmTransferParams&, const std::string& local, const std::string& remote) override {
    uploadPath = local;
    uploadRemote = remote;
    return uploadStarts;
  }
  void SetUploadCounts(double) override {}
  void CloseTransferAfter(const std::string& message, int) override { said.push_back("transfer: " + message); }
  void SetStatus(const std::string& s, unsigned c) override {
    status = s;
    colour = c;
  }
  void EnableControls(bool) override {}
  void SetButtons(bool b, bool u, bool c, bool x) override {
    buttons[0] = b, buttons[1] = u, buttons[2] = c, buttons[3] = x;
  }
  void ShowReceiver(const std::string&, const std::string&) override {}
  void ShowFileVersion(const std::string&) override {}
  void SetWindowEnabled(bool on) override { windowEnabled = on; }
  void Repaint() override {}
  void StopTimer() override { timerOn = false; }
  void StartTimer() override { timerOn = true; }
  void CloseWindow() override { closed = true; }

  bool Said(const std::string& s) const {
    for (const auto& l : said)
      if (l.rfind(s, 0) == 0) return true;
    return false;
  }
  bool OnlyCancel() const { return !buttons[0] && !buttons[1] && !buttons[2] && buttons[3]; }
};

std::vector<std::uint8_t> Image(std::size_t n) {
  std::vector<std::uint8_t> d = zmtest::RandomBytes(n, 21);
  const char head[] = "V3.07";
  for (int i = 0; i < 5; ++i) d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~head[i]);
  return d;
}

class FirmwareSeq : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    ResetSettings();
    dir = zmtest::ScratchDir("fwseq");
    image = Image(4000);
    zmtest::WriteFile(dir / "RKCODE.BIN", image);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X\n", fwupld::Crc32Of(image.data(), image.size()));
    list = crc;
    std::ofstream(dir / "CRC32.DAT") << list;
  }
  void TearDown() override { plat::testclock::Disable(); }

  // Shown, queried and answered: the receiver's replies as the host scripts them.
  void Query(C_FwUpldSeq& seq) {
    seq.Reset(host.identity);
    seq.SetFirmwareDir(dir.string());
    ASSERT_TRUE(seq.Step());
    ASSERT_EQ(seq.State(), 1);
    for (int id : host.requested) seq.OnRcvrReply(id, true);
  }
  // To "ready, waiting for Start Upload".
  void Ready(C_FwUpldSeq& seq) {
    Query(seq);
    for (int i = 0; i < 4 && seq.State() != 5; ++i) ASSERT_TRUE(seq.Step()) << host.status;
    ASSERT_EQ(seq.State(), 5) << host.status;
    EXPECT_EQ(host.status, "Firmware Files Validated and Ready");
  }
  // Start Upload, then the transfer's start.
  void Uploading(C_FwUpldSeq& seq) {
    Ready(seq);
    ASSERT_TRUE(seq.BeginUpload());
    ASSERT_TRUE(seq.Step());
    ASSERT_EQ(seq.State(), 7);
  }

  ScriptedHost host;
  fs::path dir;
  std::vector<std::uint8_t> image;
  std::string list;
};

}  // namespace

TEST_F(FirmwareSeq, UploadThenBurnAcknowledgedEndsTheProgram) {
  C_FwUpldSeq seq(host);
  Uploading(seq);
  EXPECT_EQ(host.uploadPath, (dir / "RKCODE.BIN").string());
  EXPECT_EQ(host.uploadRemote, "RKCODE.BIN");
  EXPECT_FALSE(host.polling);
  EXPECT_FALSE(host.windowEnabled);
  EXPECT_EQ(host.uploadActive, std::vector<bool>{true});
  seq.OnUploadState(kZmTaskCompleted);
  EXPECT_TRUE(host.Said("transfer: Firmware Uploaded"));
  EXPECT_EQ(seq.State(), 8);
  EXPECT_TRUE(host.polling);
  seq.Step();  // the burn question: Yes
  EXPECT_TRUE(host.Said("ask: Confirm Firmware Replacement"));
  EXPECT_EQ(host.uploadActive.back(), false);
  seq.Step();
  EXPECT_EQ(seq.State(), 10);
  EXPECT_EQ(host.fsh, fwupld::Crc32Of(image.data(), image.size()));
  plat::testclock::Advance(30000);
  seq.Step();
  EXPECT_EQ(host.status, "  Now Replacing Receiver Firmware (Wait ... 60)");
  EXPECT_FALSE(host.ended);
  host.ack = plat::MonoMs();
  seq.Step();
  EXPECT_TRUE(host.Said("box: New Firmware Loaded"));
  EXPECT_TRUE(host.ended);
  // The window's close after the transfer's end changes nothing.
  seq.OnUploadState(kZmTaskClosed);
  EXPECT_EQ(host.deletes, 0);
}

// A networked receiver: the burn's answer, the wait for its restart, the card enabled again
// and the memories reset, each acknowledged.
TEST_F(FirmwareSeq, NetworkedReceiverGetsItsFinalStage) {
  host.identity = "1A07";
  host.netCardOn = true;
  host.portLetter = 'C';
  zmtest::WriteFile(dir / "HRKCODE1.BIN", image);
  C_FwUpldSeq seq(host);
  Uploading(seq);
  EXPECT_EQ(host.uploadPath, (dir / "HRKCODE1.BIN").string());
  EXPECT_EQ(host.uploadRemote, "RKCODE.BIN");
  seq.OnUploadState(kZmTaskCompleted);
  seq.Step();
  seq.Step();
  host.ack = plat::MonoMs();
  seq.Step();  // acknowledged: wait for the restart
  EXPECT_FALSE(host.ended);
  plat::testclock::Advance(91000);
  seq.Step();
  EXPECT_EQ(seq.State(), 11);
  EXPECT_TRUE(host.Said("9600"));
  seq.Step();  // LPC on
  EXPECT_TRUE(host.Said("LPC"));
  host.ack = plat::MonoMs();
  seq.Step();
  seq.Step();  // INI
  EXPECT_TRUE(host.Said("INI"));
  host.ack = plat::MonoMs();
  seq.Step();
  seq.Step();
  EXPECT_TRUE(host.Said("box: iHLTV Firmware Load Successful"));
  EXPECT_TRUE(host.ended);
}

// What the sequence refuses: a networked receiver on port A or B, or over a modem; no
// answer from the receiver; an upload that cannot start; a directory without the list.
TEST_F(FirmwareSeq, Refusals) {
  struct Row {
    const char* name;
    std::function<void(ScriptedHost&)> set;
    const char* status;
    int failingState;  // the state whose step fails
  };
  const std::vector<Row> rows = {
      {"networked on port A", [](ScriptedHost& h) {
         h.identity = "1A07", h.netCardOn = true, h.portLetter = 'A';
       }, "Invalid Receiver Port for Firmware Load", 1},
      {"networked over a modem", [](ScriptedHost& h) {
         h.identity = "1A07", h.netCardOn = true, h.portLetter = 'C', h.modem = true;
       }, "Receiver/Modem Firmware Load Not Allowed", 1},
      {"no answer", [](ScriptedHost&) {}, "Failed to Get Receiver's Free Memory", 1},
      {"no list file", [](ScriptedHost&) {}, "FAILED Firmware File Validation", 4},
      {"upload not started", [](ScriptedHost& h) { h.uploadStarts = false; }, "Could not start firmware uplaod.", 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host = ScriptedHost{};
    row.set(host);
    if (std::string(row.name) == "no list file") fs::remove(dir / "CRC32.DAT");
    C_FwUpldSeq seq(host);
    seq.Reset(host.identity);
    seq.SetFirmwareDir(dir.string());
    ASSERT_TRUE(seq.Step());
    if (std::string(row.name) == "no answer") {
      plat::testclock::Advance(9000);
    } else {
      for (int id : host.requested) seq.OnRcvrReply(id, true);
    }
    bool ok = true;
    for (int i = 0; i < 6 && ok && seq.State() != row.failingState; ++i) ok = seq.Step();
    if (row.failingState == 6) {
      ASSERT_EQ(seq.State(), 5);
      seq.BeginUpload();
    }
    ASSERT_EQ(seq.State(), row.failingState);
    const bool stepped = seq.Step();
    EXPECT_EQ(host.status, row.status);
    EXPECT_EQ(host.colour, C_FwUpldSeq::kRed);
    EXPECT_EQ(seq.State(), 12);
    EXPECT_EQ(stepped, row.failingState == 4);  // a failed validation keeps the timer
    EXPECT_TRUE(host.polling);
    EXPECT_TRUE(host.uploadActive.empty());
    EXPECT_EQ(host.fsh, 0u);
    if (row.failingState == 4) {
      EXPECT_TRUE(host.buttons[0] && !host.buttons[1]);  // Browse for another directory
    } else if (row.failingState == 1) {
      EXPECT_TRUE(host.OnlyCancel());
    }
    if (row.failingState == 4) std::ofstream(dir / "CRC32.DAT") << list;
  }
}

// The operator cancels in each phase: nothing is sent afterwards, and a cancelled upload
// offers to delete what reached the receiver.
TEST_F(FirmwareSeq, CancelInEachPhase) {
  for (int phase : {1, 5, 10}) {
    SCOPED_TRACE(phase);
    host = ScriptedHost{};
    C_FwUpldSeq seq(host);
    if (phase == 1) {
      seq.Reset(host.identity);
      seq.SetFirmwareDir(dir.string());
      seq.Step();
    } else if (phase == 5) {
      Ready(seq);
    } else {
      Uploading(seq);
      seq.OnUploadState(kZmTaskCompleted);
      seq.Step();
      seq.Step();
      ASSERT_EQ(seq.State(), 10);
    }
    host.timerOn = true;
    seq.Stop();
    EXPECT_FALSE(host.timerOn);
    EXPECT_EQ(seq.State(), 12);
    const auto said = host.said.size();
    host.ack = plat::MonoMs() + 1;  // a late answer
    plat::testclock::Advance(100000);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(seq.Step());
    EXPECT_EQ(host.said.size(), said);
    EXPECT_FALSE(host.ended);
    EXPECT_FALSE(host.closed);
  }
  // During the upload the transfer window's cancel ends it.
  host = ScriptedHost{};
  host.answers = {true};  // delete the partial file
  C_FwUpldSeq seq(host);
  Uploading(seq);
  seq.OnUploadState(kZmTaskCancelled);
  EXPECT_EQ(host.status, "Transfer Aborted");
  EXPECT_TRUE(host.Said("transfer: Transfer Aborted"));
  EXPECT_TRUE(host.windowEnabled);
  EXPECT_EQ(seq.State(), 13);
  seq.OnUploadState(kZmTaskClosed);  // the transfer window closes: no second verdict
  EXPECT_EQ(seq.State(), 13);
  seq.Step();
  EXPECT_TRUE(host.Said("ask: Residual File Data"));
  EXPECT_EQ(host.deletes, 1);
  EXPECT_EQ(seq.State(), 14);
  seq.Step();
  EXPECT_TRUE(host.closed);
  EXPECT_EQ(host.uploadActive.back(), false);
  EXPECT_FALSE(host.Said("ask: Confirm Firmware Replacement"));
}

// The line is cut during an upload over a modem: the transfer fails, the operator is told
// the carrier is gone when asking to delete the partial file, and no burn is offered.
TEST_F(FirmwareSeq, CutLineDuringTheUpload) {
  host.modem = true;
  C_FwUpldSeq seq(host);
  Uploading(seq);
  host.carrier = false;
  seq.OnUploadState(kZmTaskFailed);
  EXPECT_EQ(host.status, "Transfer Error: Aborted Upload");
  EXPECT_TRUE(host.Said("transfer: Transfer Error: Aborting"));
  seq.Step();
  EXPECT_TRUE(host.Said("box:  Possible Loss of Modem Connection"));
  EXPECT_EQ(host.deletes, 1);
  seq.Step();
  EXPECT_TRUE(host.closed);
  EXPECT_FALSE(host.Said("ask: Confirm Firmware Replacement"));
  EXPECT_EQ(host.fsh, 0u);
  EXPECT_EQ(host.uploadActive.back(), false);
}
