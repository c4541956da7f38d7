// Every receiver dialog waiting on the receiver when the port closes (the device lost, the
// operator, the dialer taking the line): it hears at once that its requests failed and ends
// as for a failed read, giving status polling and the menus back; none waits for a reply
// that nothing will ever answer or time out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "SessionsFixture.h"
#include "receiver/Netset.h"
#include "receiver/Rsetdlg.h"
#include "receiver/Rtcmcfg.h"
#include "receiver/Sesprog.h"
#include "receiver/Setclk.h"
#include "receiver/Setcomm.h"
#include "receiver/Setpos.h"
#include "receiver/Setprj.h"
#include "receiver/Setrec.h"
#include "receiver/Setsvs.h"

namespace {

struct Dialog {
  const char* name;
  std::function<std::unique_ptr<C_SettingsSession>()> make;
  bool errorBox;  // the network dialog reports its failed read with an alert of its own
};

template <class S>
std::function<std::unique_ptr<C_SettingsSession>()> Make() {
  return [] { return std::make_unique<S>(); };
}

const std::vector<Dialog> kDialogs = {
    {"clock", Make<C_ClockSession>(), true},         {"port", Make<C_CommSession>(), true},
    {"project", Make<C_ProjectSession>(), true},     {"recording", Make<C_RecordingSession>(), true},
    {"satellites", Make<C_SatSelectSession>(), true}, {"fixed position", Make<C_PositionSession>(), true},
    {"RTCM", Make<C_RtcmCfgSession>(), true},        {"resets", Make<C_ResetSession>(), true},
    {"network", Make<C_NetworkSession>(), false},
};

// The dialog has ended as a failed read ends it, within a second of the line's loss.
void ExpectEndedAsFailed(SessionsLink& sim, C_SettingsSession& s, RecordingView& view, bool errorBox) {
  sim.Run(s, 1000);
  EXPECT_EQ(s.phase(), C_SettingsSession::kHidden);
  EXPECT_EQ(view.closed, 1);
  if (errorBox) {
    EXPECT_EQ(view.errors, (std::vector<std::string>{C_SettingsSession::kFailedText}));
  }
  EXPECT_TRUE(sim.host.polling);
  EXPECT_EQ(sim.host.menusEnabled, 1);
  EXPECT_TRUE(s.MayClose(false));
}

// One dialog's session on its own simulated link, with a view that records what it shows.
struct Opened {
  SessionsLink sim;
  RecordingView view;
  std::unique_ptr<C_SettingsSession> s;
  explicit Opened(const std::function<std::unique_ptr<C_SettingsSession>()>& make) : s(make()) {
    s->SetView(&view);
  }
};

TEST(LineLost, EveryDialogReadingEndsAsAFailedRead) {
  for (const Dialog& d : kDialogs) {
    SCOPED_TRACE(d.name);
    Opened o(d.make);
    ASSERT_TRUE(o.sim.ok);
    o.sim.rx->SetSilent(true);  // the read is under way, its first retry still far off
    o.s->Start();
    o.sim.Run(*o.s, 200);
    ASSERT_EQ(o.s->phase(), C_SettingsSession::kReading);
    EXPECT_FALSE(o.s->MayClose(false));
    o.sim.link->CloseCommPort();
    ExpectEndedAsFailed(o.sim, *o.s, o.view, d.errorBox);
  }
}

// Opened while no port is open: the read fails at once instead of waiting for ever.
TEST(LineLost, ADialogOpenedWithThePortClosedFailsItsReadAtOnce) {
  SessionsLink sim;
  ASSERT_TRUE(sim.ok);
  sim.link->CloseCommPort();
  RecordingView view;
  C_ProjectSession s;
  s.SetView(&view);
  s.Start();
  ExpectEndedAsFailed(sim, s, view, true);
}

// The line goes after Send: while the sentences go out, and while the read-back waits.
TEST(LineLost, SendingOrVerifyingEndsAsAFailedRead) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<C_SettingsSession>()> make;
    int afterSendMs;  // how long after Send the line goes
  } cases[] = {{"clock, sending", Make<C_ClockSession>(), 200},
               {"clock, verifying", Make<C_ClockSession>(), 800},
               {"project, verifying", Make<C_ProjectSession>(), 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(c.make);
    ASSERT_TRUE(o.sim.ok);
    o.s->Start();
    o.sim.Run(*o.s, 3000);
    ASSERT_EQ(o.s->phase(), C_SettingsSession::kEditing);
    o.sim.rx->SetSilent(true);
    ASSERT_TRUE(o.s->Send());
    o.sim.Run(*o.s, c.afterSendMs);
    ASSERT_NE(o.s->phase(), C_SettingsSession::kEditing);
    EXPECT_FALSE(o.s->MayClose(false));
    o.sim.link->CloseCommPort();
    ExpectEndedAsFailed(o.sim, *o.s, o.view, true);
  }
}

TEST(LineLost, SessionProgrammingReadingEndsAsAFailedRead) {
  SessionsLink sim;
  ASSERT_TRUE(sim.ok);
  sim.mod->sessionCount = 96;
  sim.mod->silentBlocks[12] = true;
  RecordingView view;
  C_SessionProgram p;
  p.SetView(&view);
  p.Start();
  for (int t = 0; t < 3000 && p.Fetching(); t += 100) sim.Run(p, 100, 100);
  ASSERT_TRUE(p.Fetching());
  sim.link->CloseCommPort();
  for (int t = 0; t < 1000 && p.Fetching(); t += 100) sim.Run(p, 100, 100);
  EXPECT_FALSE(p.Fetching());
  EXPECT_TRUE(p.LoadFailed());
  EXPECT_EQ(view.errors, (std::vector<std::string>{C_SessionProgram::kFailedText}));
  EXPECT_EQ(view.closed, 1);
}

}  // namespace
