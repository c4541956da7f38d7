// Both roles of the request channel in one process, on a real mapping, with the clock
// advanced by the test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "FtpTestServer.h"
#include "ftp/Ftpchan.h"
#include "platform/Clock.h"

using namespace ftptest;

namespace {

std::string Channel() { return "YR" + std::to_string(::getpid() % 100000) + "x" + std::to_string(rand() % 1000); }

struct Names {
  explicit Names(std::string n) : name(std::move(n)) {}
  ~Names() {
    for (int k = 0; k < C_FTP_IPC::kNameTries; ++k) {
      ::shm_unlink(C_FTP_IPC::ObjectName(name, k).c_str());
      plat::NamedSemaphore::Unlink(C_FTP_IPC::ObjectName("SS_" + name, k));
      plat::NamedSemaphore::Unlink(C_FTP_IPC::ObjectName("CS_" + name, k));
    }
  }
  std::string name;
};

class Host : public FtpChanHost {
 public:
  std::string log;
  std::vector<std::string> alerts;
  std::function<bool()> takeOver;
  void Log(const std::string& t) override { log += t; }
  void Alert(int slot, int, int, const std::string& t) override { alerts.push_back(std::to_string(slot) + ":" + t); }
  bool TakeOverMaster() override { return takeOver ? takeOver() : false; }
  int Count(const std::string& what) const {
    int n = 0;
    for (std::size_t at = 0; (at = log.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

// Writes raw bytes as one frame into the client ring, as a careless peer would.
void WriteRaw(C_FtpClientLink& c, const std::vector<std::uint8_t>& frame) {
  std::uint8_t* view = c.Ipc().View(1);
  IpcRingHeader h;
  h.Load(view);
  for (std::size_t i = 0; i < frame.size(); ++i)
    view[ftpipc::kHeaderSize + (h.writeOffset + i) % ftpipc::kCapacity] = frame[i];
  h.writeOffset = static_cast<std::uint32_t>((h.writeOffset + frame.size()) % ftpipc::kCapacity);
  h.freeBytes -= static_cast<std::uint32_t>(frame.size());
  ++h.activity;
  h.Store(view);
}

std::vector<std::uint8_t> RawFrame(std::uint32_t length, std::uint32_t kind, std::size_t bytes) {
  std::vector<std::uint8_t> f(bytes, 0);
  const std::uint32_t v[5] = {length, kind, 4242, 0, 9};
  for (int i = 0; i < 5 && static_cast<std::size_t>(i * 4 + 4) <= bytes; ++i)
    for (int b = 0; b < 4; ++b) f[static_cast<std::size_t>(i * 4 + b)] = static_cast<std::uint8_t>(v[i] >> (8 * b));
  return f;
}

class ChanRole : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    WriteFile(dir.path() / "a.bin", "a");
    WriteFile(dir.path() / "b.bin", "b");
    WriteFile(dir.path() / "c.bin", "c");
  }
  void TearDown() override { plat::testclock::Disable(); }
  std::string File(const char* n) const { return (dir.path() / n).string(); }

  TempDir dir;
  Names ch{Channel()};
  Host host;
};

TEST_F(ChanRole, ARequestSentAgainIsCarriedOutOnceAndAnsweredWithItsState) {
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpMasterRole master(host, m);
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  const std::int32_t seq = c.RtClientSendUpload("S", "/in", File("a.bin"));
  ASSERT_NE(seq, 0);
  ASSERT_TRUE(c.RtClientResend(seq));
  master.Tick();
  ASSERT_TRUE(c.RtClientResend(seq));
  master.Tick();
  EXPECT_EQ(master.Queue().Count(), 1);
  EXPECT_EQ(host.Count("Received and Queued UPLOAD Request"), 1);

  FtpRequestRec r;
  ASSERT_TRUE(master.TakeNext(r));
  EXPECT_EQ(master.StateOf(r.clientPid, r.clientSeq), C_FtpMasterRole::kActive);
  ASSERT_TRUE(c.RtClientResend(seq));  // while it runs: acknowledged, not queued
  master.Tick();
  EXPECT_EQ(master.Queue().Count(), 0);
  master.Finished(r, true);

  // A re-send after the end gets the result again, and a new request is a new one.
  c.Ipc().SkipToNewest();
  ASSERT_TRUE(c.RtClientResend(seq));
  master.Tick();
  C_FtpClientLink::Answer a;
  c.RtClientReadAnswers(seq, a);
  EXPECT_TRUE(a.acked && a.done && a.ok);
  EXPECT_EQ(master.Queue().Count(), 0);
  ASSERT_NE(c.RtClientSendUpload("S", "/in", File("b.bin")), 0);
  master.Tick();
  EXPECT_EQ(master.Queue().Count(), 1);
  c.RtClientClose();
  m.RtServerClose();
}

TEST_F(ChanRole, AClientSendsAgainUntilAcknowledgedAndEndsWithTheResult) {
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpMasterRole master(host, m);
  C_FtpClientLink link;
  ASSERT_EQ(link.RtClientOpen(ch.name, 1), 0);
  C_FtpClientRole client(host, link, ch.name);
  client.Start(2, "S", "/in", File("a.bin"));
  // The master beats but does not read (busy elsewhere, or the frame was lost).
  for (int i = 0; i < 13; ++i) {
    client.Tick();
    m.RtServerHeartbeat();
    plat::testclock::Advance(500);
  }
  EXPECT_TRUE(client.Sent());
  EXPECT_FALSE(client.Acknowledged());
  EXPECT_EQ(client.Resends(), 1);
  master.Tick();
  EXPECT_EQ(master.Queue().Count(), 1);  // two frames, one request
  client.Tick();
  EXPECT_TRUE(client.Acknowledged());
  EXPECT_EQ(client.Result(), C_FtpClientRole::kRunning);
  FtpRequestRec r;
  ASSERT_TRUE(master.TakeNext(r));
  for (int i = 0; i < 20; ++i) {  // a long upload: the client waits, sends nothing more
    master.Tick();
    client.Tick();
    plat::testclock::Advance(500);
  }
  EXPECT_EQ(client.Resends(), 1);
  master.Finished(r, false);
  client.Tick();
  EXPECT_EQ(client.Result(), C_FtpClientRole::kFailed);
  link.RtClientClose();
  m.RtServerClose();
}

TEST_F(ChanRole, AMasterThatStandsStillGetsTheSameRequestAgainAndDoesItOnce) {
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpMasterRole master(host, m);
  C_FtpClientLink link;
  ASSERT_EQ(link.RtClientOpen(ch.name, 1), 0);
  C_FtpMasterLink other;
  host.takeOver = [&] { return other.RtServerOpen(ch.name) == 0; };  // the lock is held
  C_FtpClientRole client(host, link, ch.name);
  client.Start(2, "S", "/in", File("a.bin"));
  client.Tick();
  ASSERT_TRUE(client.Sent());
  // Frozen for 4 s: no beat, nothing read. The client takes it for gone and re-opens.
  plat::testclock::SetWall(1700000000);
  for (int i = 0; i < 8; ++i) {
    client.Tick();
    plat::testclock::Advance(500);
    plat::testclock::SetWall(1700000000 + (i + 1) / 2);  // a request sent now carries a later time
  }
  EXPECT_EQ(host.Count("The master copy stopped before it carried out the request."), 1);
  EXPECT_FALSE(other.Opened());
  // Back again: the frame written before the freeze, then the same request re-sent.
  for (int i = 0; i < 6; ++i) {
    master.Tick();
    client.Tick();
    plat::testclock::Advance(500);
  }
  EXPECT_GE(client.Resends(), 1);
  EXPECT_EQ(master.Queue().Count(), 1);
  EXPECT_EQ(host.Count("Received and Queued UPLOAD Request"), 1);
  EXPECT_EQ(client.Result(), C_FtpClientRole::kRunning);
  FtpRequestRec r;
  ASSERT_TRUE(master.TakeNext(r));
  master.Finished(r, true);
  for (int i = 0; i < 3 && client.Result() == C_FtpClientRole::kRunning; ++i) {
    master.Tick();
    client.Tick();
    plat::testclock::Advance(500);
  }
  EXPECT_EQ(client.Result(), C_FtpClientRole::kDone);
  plat::testclock::ClearWall();
  link.RtClientClose();
  m.RtServerClose();
}

TEST_F(ChanRole, AFlickeringMasterRestartsNoClockAndARequestItTookOnIsNeverRunAgain) {
  // The master beats only now and then (its ring lock mostly held elsewhere). Once it
  // has begun the request, or once it has not even acknowledged it: either way the
  // client ends within its limits, and a request the master began is neither taken over
  // nor handed to another master.
  for (bool ackFirst : {true, false}) {
    SCOPED_TRACE(ackFirst ? "begun" : "never acknowledged");
    Names names{Channel()};
    Host h;
    // Begun: the role would be free, yet must not be taken. Not acknowledged: the master
    // lives and keeps its lock.
    int takeOvers = 0;
    h.takeOver = [&] { return ++takeOvers > 0 && ackFirst; };
    C_FtpMasterLink m;
    ASSERT_EQ(m.RtServerOpen(names.name), 0);
    C_FtpMasterRole master(h, m);
    C_FtpClientLink link;
    ASSERT_EQ(link.RtClientOpen(names.name, 1), 0);
    C_FtpClientRole client(h, link, names.name);
    client.Start(2, "S", "/in", File("a.bin"));
    client.Tick();
    ASSERT_TRUE(client.Sent());
    if (ackFirst) {
      master.Tick();
      FtpRequestRec r;
      ASSERT_TRUE(master.TakeNext(r));  // begun: never to be run again elsewhere
      client.Tick();
      ASSERT_TRUE(client.Acknowledged());
      ASSERT_TRUE(client.Started());
    }
    const std::int64_t t0 = plat::MonoMs();
    for (int i = 0; i < 600 && client.Result() == C_FtpClientRole::kRunning; ++i) {
      if (i % 7 == 0) m.RtServerHeartbeat();  // a beat every 3.5 s
      client.Tick();
      plat::testclock::Advance(500);
    }
    if (ackFirst)
      EXPECT_EQ(client.Result(), C_FtpClientRole::kAnswerUnknown);
    else
      EXPECT_TRUE(client.Result() == C_FtpClientRole::kNoAck || client.Result() == C_FtpClientRole::kLostBeforeAck)
          << client.Result();
    EXPECT_LE(plat::MonoMs() - t0, 3 * C_FtpClientRole::kHandOverMs);
    if (ackFirst) {
      EXPECT_EQ(takeOvers, 0);
      EXPECT_EQ(client.Resends(), 0);
    }
    link.RtClientClose();
    m.RtServerClose();
  }
}

TEST_F(ChanRole, AClientWhoseQueuedRequestWasAcknowledgedSaysSoWhenTheMasterFreezes) {
  // The master queued the request and acknowledged it, then stood still (stopped) before
  // it began it: it may still carry it out once it goes on, so the client must not claim
  // the request was never acknowledged, whatever its path out of touch.
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpMasterRole master(host, m);
  C_FtpClientLink link;
  ASSERT_EQ(link.RtClientOpen(ch.name, 1), 0);
  C_FtpMasterLink other;
  host.takeOver = [&] { return other.RtServerOpen(ch.name) == 0; };  // the frozen master keeps its lock
  C_FtpClientRole client(host, link, ch.name);
  client.Start(2, "S", "/in", File("a.bin"));
  client.Tick();
  master.Tick();
  client.Tick();
  ASSERT_TRUE(client.Acknowledged());
  ASSERT_FALSE(client.Started());
  const std::int64_t t0 = plat::MonoMs();
  for (int i = 0; i < 400 && client.Result() == C_FtpClientRole::kRunning; ++i) {
    client.Tick();
    plat::testclock::Advance(500);
  }
  EXPECT_EQ(client.Result(), C_FtpClientRole::kAckedNoResult);
  EXPECT_TRUE(client.EverAcknowledged());
  EXPECT_LE(plat::MonoMs() - t0, 2 * C_FtpClientRole::kHandOverMs);
  EXPECT_EQ(host.Count("never acknowledged"), 0) << host.log;
  EXPECT_EQ(host.Count("before it acknowledged"), 0) << host.log;
  EXPECT_EQ(host.Count("The master copy acknowledged the request"), 1) << host.log;
  EXPECT_FALSE(other.Opened());
  EXPECT_EQ(master.Queue().Count(), 1);  // still there for the master when it goes on
  link.RtClientClose();
  m.RtServerClose();
}

TEST_F(ChanRole, DamagedFramesAreSteppedOverOnceAndTheChannelGoesOn) {
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpMasterRole master(host, m);
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  ASSERT_NE(c.RtClientSendUpload("S", "/", File("a.bin")), 0);
  WriteRaw(c, RawFrame(20, 7, 20));  // a frame of an unknown kind
  ASSERT_NE(c.RtClientSendUpload("S", "/", File("b.bin")), 0);
  for (int i = 0; i < 5; ++i) master.Tick();
  EXPECT_EQ(master.Queue().Count(), 2);
  EXPECT_EQ(host.Count("Received and Queued UPLOAD Request"), 2);
  EXPECT_EQ(host.Count("Skipped 1 damaged frame(s)"), 1);

  // A length out of range: what follows it at that moment is lost, what comes later is not.
  WriteRaw(c, RawFrame(5000, 2, 24));
  master.Tick();
  ASSERT_NE(c.RtClientSendUpload("S", "/", File("c.bin")), 0);
  master.Tick();
  EXPECT_EQ(master.Queue().Count(), 3);
  EXPECT_EQ(host.Count("Skipped 1 damaged frame(s)"), 2);

  // A well-formed frame with a message type nobody knows: one alert, nothing queued.
  std::int32_t seq = 0;
  ASSERT_TRUE(c.Ipc().SendData(EncodePayload(9, {}), seq));
  for (int i = 0; i < 3; ++i) master.Tick();
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].substr(0, 2), "4:");
  EXPECT_EQ(master.Queue().Count(), 3);
  c.RtClientClose();
  m.RtServerClose();
}

TEST_F(ChanRole, NamesAnotherUserHoldsArePassedOverAndTheCopiesStillMeet) {
  // Another user's segment under the first name; as root it is given away, otherwise it
  // is left open to others, which is refused the same way.
  const std::string first = C_FTP_IPC::ObjectName(ch.name, 0);
  const int fd = ::shm_open(first.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0644);
  if (::geteuid() == 0) {
    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
  }
  ::close(fd);
  // And a semaphore of the second name left open to others.
  sem_t* s = ::sem_open(C_FTP_IPC::ObjectName("CS_" + ch.name, 1).c_str(), O_CREAT | O_EXCL, 0666, 1);
  ASSERT_NE(s, SEM_FAILED);
  ::sem_close(s);
  ::chmod(("/dev/shm/sem." + C_FTP_IPC::ObjectName("CS_" + ch.name, 1).substr(1)).c_str(), 0666);

  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  EXPECT_EQ(m.Ipc().NameIndex(), 2);
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  EXPECT_EQ(c.Ipc().NameIndex(), 2);
  C_FtpMasterRole master(host, m);
  ASSERT_NE(c.RtClientSendMkdir("S", "/x"), 0);
  master.Tick();
  EXPECT_EQ(master.Queue().Count(), 1);
  // The other user's objects are untouched.
  struct stat st {};
  ASSERT_EQ(::stat(("/dev/shm" + first).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  c.RtClientClose();
  m.RtServerClose();
}

TEST_F(ChanRole, AClientFacingAStaleSegmentTakesTheMasterRole) {
  // A master that died: its signature stays, nothing beats, its lock is gone.
  {
    C_FtpMasterLink dead;
    ASSERT_EQ(dead.RtServerOpen(ch.name), 0);
    std::uint8_t keep[2][ftpipc::kHeaderSize];
    std::memcpy(keep[0], dead.Ipc().View(0), ftpipc::kHeaderSize);
    std::memcpy(keep[1], dead.Ipc().View(1), ftpipc::kHeaderSize);
    dead.Ipc().Close();  // a clean close clears the headers: put them back
    plat::SharedMemory raw;
    ASSERT_TRUE(raw.Open(C_FTP_IPC::ObjectName(ch.name, 0), 2 * 16384));
    std::memcpy(raw.Data(), keep[0], ftpipc::kHeaderSize);
    std::memcpy(raw.Data() + 16384, keep[1], ftpipc::kHeaderSize);
    // Its semaphores stay behind too.
    plat::NamedSemaphore ss, cs;
    ASSERT_TRUE(ss.Create(C_FTP_IPC::ObjectName("SS_" + ch.name, 0)));
    ASSERT_TRUE(cs.Create(C_FTP_IPC::ObjectName("CS_" + ch.name, 0)));
  }
  C_FtpClientLink link;
  ASSERT_EQ(link.RtClientOpen(ch.name, 1), 0);
  C_FtpMasterLink successor;
  host.takeOver = [&] { return successor.RtServerOpen(ch.name) == 0; };
  C_FtpClientRole client(host, link, ch.name);
  client.Start(3, "S", "/x", {});
  for (int i = 0; i < 20 && client.Result() == C_FtpClientRole::kRunning; ++i) {
    client.Tick();
    plat::testclock::Advance(500);
  }
  EXPECT_EQ(client.Result(), C_FtpClientRole::kTakenOver);
  EXPECT_TRUE(successor.Opened());
  link.RtClientClose();
  successor.RtServerClose();
}

}  // namespace

TEST_F(ChanRole, TheBytesOfARefusedRequestReachTheLogEscaped) {
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpMasterRole master(host, m);
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  ASSERT_NE(c.RtClientSendMkdir("S", "/in\x1b[2J\nFAKE LINE\\"), 0);
  ASSERT_NE(c.RtClientSendUpload("S\x07", "/in", File("a.bin") + "\xff\xfe"), 0);
  master.Tick();
  EXPECT_NE(host.log.find("/in\\x1B[2J\\x0AFAKE LINE\\x5C"), std::string::npos) << host.log;
  EXPECT_NE(host.log.find("a.bin\\xFF\\xFE"), std::string::npos) << host.log;
  for (char raw : {'\x1b', '\x07', '\xff'}) EXPECT_EQ(host.log.find(raw), std::string::npos) << int(raw);
  EXPECT_EQ(host.log.find("\nFAKE LINE"), std::string::npos);
  EXPECT_EQ(FtpLogText("Bücher/é"), "Bücher/é");  // UTF-8 names stay readable
  EXPECT_EQ(master.Queue().Count(), 0);
  c.RtClientClose();
  m.RtServerClose();
}

TEST_F(ChanRole, AClientThatGivesUpWhileTheRingsLockIsHeldWithdrawsItsRequestAllTheSame) {
  // Another process holds the client ring's lock when the client gives up on a request
  // the master has not read: a master that stood still (the lock held is the only one),
  // or one that beats on and has made the lock anew meanwhile. Either way the request is
  // given up for sure, and the master, reading on, drops it.
  for (bool beating : {false, true}) {
    SCOPED_TRACE(beating ? "beating, the lock made anew" : "standing still");
    Names names{Channel()};
    Host h;
    C_FtpMasterLink m;
    ASSERT_EQ(m.RtServerOpen(names.name), 0);
    C_FtpMasterRole master(h, m);
    C_FtpClientLink link;
    ASSERT_EQ(link.RtClientOpen(names.name, 1), 0);
    C_FtpClientRole client(h, link, names.name);
    client.Start(2, "S", "/in", File("a.bin"));
    client.Tick();
    ASSERT_TRUE(client.Sent());
    plat::NamedSemaphore holder;
    ASSERT_TRUE(holder.Open(C_FTP_IPC::ObjectName("CS_" + names.name, 0)));
    bool held = false;
    for (int i = 0; i < 200 && client.Result() == C_FtpClientRole::kRunning; ++i) {
      if (beating) m.RtServerHeartbeat();
      // Held from shortly before the client's limit (each re-send before would wait the
      // lock out).
      if (!held && i >= 2 * (C_FtpClientRole::kHandOverMs / 1000) - 3) {
        ASSERT_TRUE(holder.Wait(1000));
        held = true;
        // The master cannot read the ring for the lock, and makes it anew.
        if (beating) master.Tick();
      }
      client.Tick();
      plat::testclock::Advance(500);
    }
    EXPECT_TRUE(client.Result() == C_FtpClientRole::kNoAck || client.Result() == C_FtpClientRole::kLostBeforeAck)
        << client.Result();
    EXPECT_TRUE(client.WithdrawnSure());
    EXPECT_EQ(h.Count("The request was given up; the master will not carry it out."), 1) << h.log;
    holder.Post();
    for (int i = 0; i < 3; ++i) {
      m.RtServerHeartbeat();
      master.Tick();
    }
    EXPECT_EQ(master.Queue().Count(), 0);
    EXPECT_EQ(h.Count("Received and Queued UPLOAD Request"), 0) << h.log;
    EXPECT_GE(h.Count("Dropped the UPLOAD request"), 1) << h.log;
    link.RtClientClose();
    m.RtServerClose();
  }
}

TEST_F(ChanRole, TheRingFullLineComesOnlyWhenARequestWasLost) {
  // A live client's copies of one request run a whole ring ahead of the master: the ones
  // dropped are sent again, nothing is lost. A request of a client that has gone, dropped
  // unread with no copy kept, is lost: the master says so, once.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  for (bool deadOne : {false, true}) {
    SCOPED_TRACE(deadOne ? "a gone client's request" : "copies of a live one");
    Names names{Channel()};
    Host h;
    C_FtpMasterLink m;
    ASSERT_EQ(m.RtServerOpen(names.name), 0);
    C_FtpMasterRole master(h, m);
    master.Tick();  // read up to here
    C_FtpClientLink c;
    ASSERT_EQ(c.RtClientOpen(names.name, 1), 0);
    if (deadOne) {
      std::vector<std::uint8_t> d(ftpipc::kUploadData, 0);
      PutField(d, 0, ftpipc::kSiteField, "S");
      PutField(d, ftpipc::kSiteField + ftpipc::kPathField, ftpipc::kPathField, File("c.bin"));
      const std::vector<std::uint8_t> payload = EncodePayload(ftpipc::kUpload, d);
      std::vector<std::uint8_t> f = RawFrame(static_cast<std::uint32_t>(payload.size() + ftpipc::kFrameHeader),
                                             ftpipc::kData, ftpipc::kFrameHeader);
      for (int b = 0; b < 4; ++b) f[8 + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(gone) >> (8 * b));
      f.insert(f.end(), payload.begin(), payload.end());
      WriteRaw(c, f);
    }
    const std::int32_t seq = c.RtClientSendUpload("S", "/in", File("a.bin"));
    ASSERT_NE(seq, 0);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(c.RtClientResend(seq));
    for (int i = 0; i < 3; ++i) master.Tick();
    EXPECT_EQ(master.Queue().Count(), 1);
    EXPECT_EQ(h.Count("Received and Queued UPLOAD Request"), 1) << h.log;
    EXPECT_EQ(h.Count("Requests were lost in a full real-time interface ring."), deadOne ? 1 : 0) << h.log;
    c.RtClientClose();
    m.RtServerClose();
  }
}

TEST_F(ChanRole, AWithdrawnRequestIsNeverCarriedOutAndAStartedOneIsSaidToGoOn) {
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpMasterRole master(host, m);
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  const std::int32_t queued = c.RtClientSendUpload("S", "/in", File("a.bin"));
  ASSERT_NE(queued, 0);
  master.Tick();
  ASSERT_EQ(master.Queue().Count(), 1);
  ASSERT_TRUE(c.RtClientWithdraw(queued));
  ASSERT_TRUE(c.RtClientResend(queued));  // a late copy of it
  master.Tick();
  EXPECT_EQ(master.Queue().Count(), 0);
  C_FtpClientLink::Answer a;
  c.RtClientReadAnswers(queued, a);
  EXPECT_TRUE(a.done);
  EXPECT_EQ(a.code, ftpipc::kResultWithdrawn);
  EXPECT_FALSE(a.ok);

  const std::int32_t started = c.RtClientSendUpload("S", "/in", File("b.bin"));
  master.Tick();
  FtpRequestRec r;
  ASSERT_TRUE(master.TakeNext(r));
  EXPECT_EQ(r.file, File("b.bin"));
  ASSERT_TRUE(c.RtClientWithdraw(started));
  master.Tick();
  C_FtpClientLink::Answer b;
  c.RtClientReadAnswers(started, b);
  EXPECT_TRUE(b.started);
  EXPECT_TRUE(b.done);
  EXPECT_EQ(b.code, ftpipc::kResultStarted);
  EXPECT_EQ(master.StateOf(r.clientPid, r.clientSeq), C_FtpMasterRole::kActive);
  c.RtClientClose();
  m.RtServerClose();
}
