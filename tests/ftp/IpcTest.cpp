// The request channel between copies, in one process: both ends of the rings.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "FtpTestServer.h"
#include "ftp/Ftpipc.h"
#include "platform/Clock.h"

using namespace ftptest;

namespace {

std::string Channel() { return "YT" + std::to_string(::getpid() % 100000) + "x" + std::to_string(rand() % 1000); }

struct ChannelCleanup {
  explicit ChannelCleanup(std::string n) : name(std::move(n)) {}
  ~ChannelCleanup() {
    ::shm_unlink(plat::PerUserObjectName(name).c_str());
    plat::NamedSemaphore::Unlink(plat::PerUserObjectName("SS_" + name));
    plat::NamedSemaphore::Unlink(plat::PerUserObjectName("CS_" + name));
  }
  std::string name;
};

TEST(IpcChannel, OneMasterAtATimeAndClientsHandOverRequests) {
  ChannelCleanup ch(Channel());
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpMasterLink second;
  EXPECT_EQ(second.RtServerOpen(ch.name), -2);  // the lock is taken

  // The mapping and the semaphores are this user's only.
  struct stat st {};
  ASSERT_EQ(::stat(("/dev/shm" + plat::PerUserObjectName(ch.name)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(("/dev/shm/sem." + plat::PerUserObjectName("CS_" + ch.name).substr(1)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  const std::int32_t seq = c.RtClientSendUpload("QVZs FTP Site", "/web/plots", "/data/file.bin");
  ASSERT_NE(seq, 0);
  std::vector<std::uint8_t> d;
  std::int32_t pid = 0, s = 0;
  ASSERT_EQ(m.RtServerReceive(d, pid, s), ftpipc::kUpload);
  EXPECT_EQ(pid, ::getpid());
  EXPECT_EQ(s, seq);
  ASSERT_EQ(d.size(), 585u);
  EXPECT_EQ(FieldText(d, 0, 65), "QVZs FTP Site");
  EXPECT_EQ(FieldText(d, 65, 260), "/web/plots");
  EXPECT_EQ(FieldText(d, 325, 260), "/data/file.bin");
  EXPECT_EQ(m.RtServerReceive(d, pid, s), -1);

  C_FtpClientLink::Answer a;
  c.RtClientReadAnswers(seq, a);
  EXPECT_TRUE(a.acked);
  EXPECT_FALSE(a.done);
  ASSERT_TRUE(m.RtServerSendResult(pid, seq, true));
  C_FtpClientLink::Answer b;
  c.RtClientReadAnswers(seq, b);
  EXPECT_TRUE(b.done && b.ok);

  // The master's close clears the signature: the client sees it gone and sends nothing.
  m.RtServerClose();
  EXPECT_FALSE(c.RtClientPoll());
  EXPECT_EQ(c.RtClientSendMkdir("A", "/x"), 0);
  c.RtClientClose();
  // The lock is free again.
  EXPECT_EQ(second.RtServerOpen(ch.name), 0);
  second.RtServerClose();
}

TEST(IpcChannel, FullRingKeepsTheNewestAndSplitFramesReadBack) {
  ChannelCleanup ch(Channel());
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  // 30 uploads while the master does not read: 625-byte frames, 25 fit in 15948 bytes.
  for (int i = 0; i < 30; ++i) ASSERT_NE(c.RtClientSendUpload("S", "/p", "/f" + std::to_string(i)), 0);
  std::vector<std::string> got;
  std::vector<std::uint8_t> d;
  std::int32_t pid, s;
  for (int type; (type = m.RtServerReceive(d, pid, s)) >= 0;)
    if (type == ftpipc::kUpload) got.push_back(FieldText(d, 325, 260));
  ASSERT_EQ(got.size(), 25u);
  EXPECT_EQ(got.front(), "/f5");
  EXPECT_EQ(got.back(), "/f29");
  // Writing on wraps frames (and their length fields) over the end of the area.
  for (int round = 0; round < 60; ++round) {
    ASSERT_NE(c.RtClientSendMkdir("S", "/m" + std::to_string(round)), 0);
    ASSERT_EQ(m.RtServerReceive(d, pid, s), ftpipc::kMkdir) << round;
    EXPECT_EQ(FieldText(d, 65, 260), "/m" + std::to_string(round));
  }
  m.RtServerClose();
  c.RtClientClose();
}

TEST(IpcChannel, ALappedReaderStartsAgainAtTheOldestFrame) {
  ChannelCleanup ch(Channel());
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  std::vector<std::uint8_t> d;
  std::int32_t pid, s;
  ASSERT_NE(c.RtClientSendMkdir("S", "/first"), 0);
  ASSERT_EQ(m.RtServerReceive(d, pid, s), ftpipc::kMkdir);
  // The writer runs more than a whole ring ahead of the reader.
  for (int i = 0; i < 70; ++i) ASSERT_NE(c.RtClientSendMkdir("S", "/l" + std::to_string(i)), 0);
  int read = 0;
  std::string firstRead;
  for (int type; (type = m.RtServerReceive(d, pid, s)) >= 0;)
    if (type == ftpipc::kMkdir) {
      if (read++ == 0) firstRead = FieldText(d, 65, 260);
    }
  EXPECT_EQ(read, 15948 / 365);
  EXPECT_EQ(firstRead, "/l" + std::to_string(70 - 15948 / 365));
  EXPECT_GE(m.Ipc().Laps(), 1);
  m.RtServerClose();
  c.RtClientClose();
}

TEST(IpcChannel, AStaleSignatureDoesNotBlockTheNextMaster) {
  ChannelCleanup ch(Channel());
  {
    C_FTP_IPC dead;
    ASSERT_EQ(dead.Open(ch.name, C_FTP_IPC::kMaster), 0);
    // A master that dies leaves its signature behind; simulate by copying it out.
    std::vector<std::uint8_t> hdr(dead.View(0), dead.View(0) + 48);
    dead.Close();
    plat::SharedMemory shm;
    ASSERT_TRUE(shm.Open(plat::PerUserObjectName(ch.name), 2 * 16384));
    std::memcpy(shm.Data(), hdr.data(), 48);
  }
  C_FtpMasterLink m;
  EXPECT_EQ(m.RtServerOpen(ch.name), 0);
  m.RtServerClose();
}

TEST(IpcChannel, AMasterThatStopsBeatingIsTakenForDead) {
  ChannelCleanup ch(Channel());
  plat::testclock::Enable();
  C_FtpMasterLink m;
  ASSERT_EQ(m.RtServerOpen(ch.name), 0);
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  for (int i = 0; i < 6; ++i) {
    m.RtServerHeartbeat();
    plat::testclock::Advance(500);
    EXPECT_TRUE(c.RtClientPoll());
  }
  plat::testclock::Advance(2100);
  EXPECT_TRUE(c.RtClientPoll());   // the check that finds the counter still
  plat::testclock::Advance(2100);
  EXPECT_FALSE(c.RtClientPoll());
  plat::testclock::Disable();
  m.RtServerClose();
  c.RtClientClose();
}

TEST(IpcChannel, TheLastCopyToLeaveRemovesTheChannelsObjects) {
  ChannelCleanup ch(Channel());
  const fs::path shm = "/dev/shm" + C_FTP_IPC::ObjectName(ch.name, 0);
  const fs::path ss = "/dev/shm/sem." + C_FTP_IPC::ObjectName("SS_" + ch.name, 0).substr(1);
  // In whatever order the copies end, in order or as a client that outlived its master.
  for (bool masterFirst : {true, false}) {
    SCOPED_TRACE(masterFirst ? "master first" : "client first");
    C_FtpMasterLink m;
    ASSERT_EQ(m.RtServerOpen(ch.name), 0);
    C_FtpClientLink c;
    ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
    ASSERT_TRUE(fs::exists(shm));
    ASSERT_TRUE(fs::exists(ss));
    if (masterFirst)
      m.RtServerClose();
    else
      c.RtClientClose();
    EXPECT_TRUE(fs::exists(shm));  // the other copy still uses it
    if (masterFirst)
      c.RtClientClose();
    else
      m.RtServerClose();
    EXPECT_FALSE(fs::exists(shm));
    EXPECT_FALSE(fs::exists(ss));
  }
  // A client alone, whose master never came.
  C_FtpClientLink alone;
  EXPECT_EQ(alone.RtClientOpen(ch.name, -1), -3);
  ASSERT_TRUE(fs::exists(shm));
  alone.RtClientClose();
  EXPECT_FALSE(fs::exists(shm));
}

TEST(IpcChannel, FieldsAreAlwaysTerminated) {
  std::vector<std::uint8_t> d(325, 'A');
  EXPECT_EQ(FieldText(d, 0, 65).size(), 64u);
  EXPECT_EQ(FieldText(d, 65, 260).size(), 259u);
  EXPECT_EQ(FieldText(d, 300, 260).size(), 25u);  // cut to what was received
  EXPECT_EQ(FieldText(d, 400, 260), "");
  RtRequestPayload p;
  std::vector<std::uint8_t> payload = EncodePayload(5, std::vector<std::uint8_t>(10, 'x'));
  payload[16] = 200;  // claims more data than it carries
  ASSERT_TRUE(DecodePayload(payload, p));
  EXPECT_EQ(p.data.size(), 10u);
  EXPECT_FALSE(DecodePayload(std::vector<std::uint8_t>(8), p));
}

TEST(RequestQueue, RequestsOfOneSiteStayTogether) {
  C_FTPReqQueue q;
  q.AddUpload("A", "/f1", "/p");
  q.AddUpload("B", "/f2", "/p");
  q.AddMkdir("A", "/d");
  EXPECT_EQ(q.Count(), 3);
  FtpRequestRec r;
  std::string site;
  ASSERT_TRUE(q.PeekSite(site));
  EXPECT_EQ(site, "A");
  EXPECT_EQ(q.Pop(r), 2);
  EXPECT_EQ(r.file, "/f1");
  EXPECT_EQ(q.Pop(r), 3);
  EXPECT_EQ(r.site, "A");
  EXPECT_EQ(q.Pop(r), 2);
  EXPECT_EQ(r.site, "B");
  EXPECT_EQ(q.Pop(r), 1);
}

}  // namespace
