// The RTCM configuration session against the simulated receiver's RTCM function: per mode
// the sentences on the wire in order and byte for byte, one step per 100 ms tick, the
// receiver holding what was sent and the read-back agreeing; and the field checks.
#include <gtest/gtest.h>

#include "receiver/Rtcmcfg.h"
#include "sim/rxsim/RxsimRtcm.h"
#include "SettingsFixture.h"

using namespace rtcmcfg;

namespace {

std::string Wire(const std::string& s) { return s + rxsim::StarChecksum(s); }

class RtcmCfg : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    plat::testclock::Enable();
    ResetSettings();
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetUseDtrDsrHandshake(0);
    auto m = std::make_unique<rxsim::RtcmModule>();
    rtcm = m.get();
    rx.AddModule(std::move(m));
    rx.AddModule(std::make_unique<rxsim::SceneModule>());
    state = std::make_shared<ScriptPort::State>();
    link = std::make_unique<C_LinkControl>(&linkHost, SimFactory(state, &rx));
    ASSERT_TRUE(link->OpenCommPort(false));
    host.link = link.get();
    rcvrhost::Install(&host);
    session.SetView(&view);
  }
  void TearDown() override {
    rcvrhost::Install(nullptr);
    link.reset();
    plat::testclock::Disable();
  }
  // One 100 ms tick: the packet timer, the send timer while sending, the 200 ms read timer.
  void Tick() {
    plat::testclock::Advance(100);
    link->OnPacketTimerTick();
    if (session.phase() == C_SettingsSession::kSending || (++reads_ % 2) == 0) session.Tick();
  }
  void ReadUntilEditing() {
    for (int i = 0; i < 100 && session.phase() != C_SettingsSession::kEditing; ++i) Tick();
    ASSERT_EQ(session.phase(), C_SettingsSession::kEditing)
        << (view.errors.empty() ? "" : view.errors.back()) << " RTL " << rx.QueryCount("RTL")
        << " BPR " << rx.QueryCount("RTC,BPR") << " MSI " << rx.QueryCount("RTC,MSI") << " last "
        << rx.Lines().back();
  }
  // Sends and counts the ticks until the read-back starts; returns the sentences sent.
  std::vector<std::string> SendAndCount(int& ticks) {
    const std::size_t mark = rx.Lines().size();
    EXPECT_TRUE(session.Send());
    ticks = 0;
    while (session.phase() == C_SettingsSession::kSending && ticks < 50) {
      Tick();
      ++ticks;
    }
    std::vector<std::string> out;
    for (std::size_t i = mark; i < rx.Lines().size(); ++i)
      if (rx.Lines()[i].rfind("$PKLBS,RTC", 0) == 0) out.push_back(rx.Lines()[i]);
    return out;
  }
  rxsim::Receiver rx;
  rxsim::RtcmModule* rtcm = nullptr;
  LinkControlHost linkHost;
  SettingsTestHost host;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_LinkControl> link;
  RecordingView view;
  C_RtcmCfgSession session;
  int reads_ = 0;
};

TEST_F(RtcmCfg, BaseSendsItsPlanInOrderAndReadsBackTheSameValues) {
  rtcm->settings.mode = 1;
  rtcm->settings.port = 'C';
  rtcm->settings.rate[1] = 5;
  session.StartShowing();
  EXPECT_FALSE(host.polling);
  ReadUntilEditing();
  EXPECT_EQ(rx.QueryCount("RTC,BPR"), 1);
  EXPECT_EQ(rx.QueryCount("RTC,RPS"), 0);
  RtcmSettingsRec& c = session.current;
  EXPECT_EQ(c.mode, 1);
  EXPECT_EQ(c.port, 'C');
  EXPECT_EQ(c.stationId, 0);
  EXPECT_EQ(c.text, "base station text at ridge");
  EXPECT_EQ(c.slotType[7], 18);
  EXPECT_EQ(c.slotRate[0], 5);

  c.stationId = 77;
  c.health = 3;
  c.speedCode = 8;
  c.eotCode = 2;
  c.text = "new text";
  // Slot rates: type 1 every 2 s, type 3 and 22 every 10 min, 16 every 30, 18/19 continuous.
  c.slotRate = {2, 0, 10, 1, 0, 0, 30, 99, 0, 10};
  int ticks = 0;
  std::vector<std::string> wire = SendAndCount(ticks);
  EXPECT_EQ(ticks, 17);
  const std::vector<std::string> expected = {
      Wire("$PKLBS,RTC,BAS,C"),    Wire("$PKLBS,RTC,EOT,CR"),   Wire("$PKLBS,RTC,TYP,16,30"),
      Wire("$PKLBS,RTC,MSG,new text"), Wire("$PKLBS,RTC,STH,3"), Wire("$PKLBS,RTC,SPD,8"),
      // Slots by rate, ascending (rate 0 first, the continuous one last); 15 sends nothing.
      Wire("$PKLBS,RTC,TYP,2,0"),  Wire("$PKLBS,RTC,TYP,9,0"),  Wire("$PKLBS,RTC,TYP,20,0"),
      Wire("$PKLBS,RTC,TYP,21,0"), Wire("$PKLBS,RTC,TYP,6,1"),  Wire("$PKLBS,RTC,TYP,1,2"),
      Wire("$PKLBS,RTC,TYP,3,10"), Wire("$PKLBS,RTC,TYP,22,10"), Wire("$PKLBS,RTC,TYP,16,30"),
      Wire("$PKLBS,RTC,TYP,18,99"), Wire("$PKLBS,RTC,TYP,19,99"), Wire("$PKLBS,RTC,STI,77")};
  EXPECT_EQ(wire, expected);
  ReadUntilEditing();
  EXPECT_TRUE(view.warnings.empty()) << view.warnings[0];
  EXPECT_EQ(rtcm->settings.stationId, 77);
  EXPECT_EQ(rtcm->settings.text, "new text");
  EXPECT_EQ(rtcm->settings.rate[19], 99);
  EXPECT_EQ(rtcm->settings.eotCode, 2);
  EXPECT_EQ(rtcm->settings.resets, 0);
  EXPECT_EQ(session.current.stationId, 77);
  EXPECT_EQ(session.current.slotRate, c.slotRate);

  // With the reset ticked the plan ends with INI, one tick later.
  session.current.reset = 'Y';
  session.current.health = 6;
  wire = SendAndCount(ticks);
  EXPECT_EQ(ticks, 18);
  EXPECT_EQ(wire.back(), Wire("$PKLBS,RTC,INI"));
  EXPECT_EQ(rtcm->settings.resets, 1);
  ReadUntilEditing();
  EXPECT_TRUE(view.warnings.empty());

  // A receiver that keeps another value than the one sent: the comparison warns.
  session.current.stationId = 12;
  rtcm->settings.stationId = 12;
  SendAndCount(ticks);
  rtcm->settings.stationId = 13;  // changed behind the dialog's back before the read-back
  ReadUntilEditing();
  ASSERT_EQ(view.warnings.size(), 1u);
  EXPECT_EQ(view.warnings[0], C_SettingsSession::kMismatchText);
}

TEST_F(RtcmCfg, RemoteAndOffPlans) {
  rtcm->settings.mode = 2;
  session.StartShowing();
  ReadUntilEditing();
  EXPECT_EQ(rx.QueryCount("RTC,RPS"), 1);
  EXPECT_EQ(rx.QueryCount("RTC,BPR"), 0);
  RtcmSettingsRec& c = session.current;
  EXPECT_EQ(c.mode, 2);
  EXPECT_EQ(c.maxAge, 30);
  c.maxAge = 45;
  c.quality = 250;
  c.autoDiff = 'Y';
  c.sequence = 'Y';
  c.stationId = 1023;
  c.port = 'D';
  int ticks = 0;
  std::vector<std::string> wire = SendAndCount(ticks);
  EXPECT_EQ(ticks, 7);
  EXPECT_EQ(wire, (std::vector<std::string>{
                      Wire("$PKLBS,RTC,REM,D"), Wire("$PKLBS,RTC,AUT,Y"), Wire("$PKLBS,RTC,MAX,45"),
                      Wire("$PKLBS,RTC,QAF,250"), Wire("$PKLBS,RTC,SEQ,Y"),
                      Wire("$PKLBS,RTC,STI,1023")}));
  ReadUntilEditing();
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_EQ(rtcm->settings.maxAge, 45);
  EXPECT_EQ(rtcm->settings.sequence, 'Y');
  EXPECT_EQ(session.current.quality, 250);

  session.current.reset = 'Y';
  wire = SendAndCount(ticks);
  EXPECT_EQ(ticks, 8);
  EXPECT_EQ(wire.back(), Wire("$PKLBS,RTC,INI"));
  ReadUntilEditing();

  // Off: one sentence, two ticks; the mode changed, so the read-back is not compared.
  session.current.mode = 0;
  wire = SendAndCount(ticks);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(wire, std::vector<std::string>{Wire("$PKLBS,RTC,OFF")});
  ReadUntilEditing();
  EXPECT_EQ(rtcm->settings.mode, 0);
  EXPECT_EQ(session.current.mode, 0);
  EXPECT_TRUE(view.warnings.empty());
}

TEST_F(RtcmCfg, CrossChecksStopTheSend) {
  rtcm->settings.mode = 1;
  session.StartShowing();
  ReadUntilEditing();
  const std::size_t mark = rx.Lines().size();
  session.current.slotRate = {99, 0, 0, 0, 0, 0, 0, 99, 0, 0};
  EXPECT_FALSE(session.Send());
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0], kContinuousText);
  session.current.slotRate = {0, 0, 5, 0, 0, 0, 0, 0, 0, 10};
  view.answerYes = false;
  EXPECT_FALSE(session.Send());
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0], kType22Text);
  for (int i = 0; i < 10; ++i) Tick();
  for (std::size_t i = mark; i < rx.Lines().size(); ++i)
    EXPECT_NE(rx.Lines()[i].rfind("$PKLBS,RTC", 0), 0u) << rx.Lines()[i];
}

TEST(RtcmCfgEntry, FieldRanges) {
  struct Case {
    Entry (*check)(const std::string&);
    const char* text;
    bool ok;
  } cases[] = {{CheckMaxAge, "0", false},       {CheckMaxAge, "1", true},
               {CheckMaxAge, "1199", true},     {CheckMaxAge, "1200", false},
               {CheckMaxAge, "12x", false},     {CheckMaxAge, " 30 ", true},
               {CheckStationId, "1023", true},  {CheckStationId, "1024", false},
               {CheckStationId, "-1", false},   {CheckHealth, "7", true},
               {CheckHealth, "8", false},       {CheckQuality, "999", true},
               {CheckQuality, "", false}};
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text).ok, c.ok) << c.text;
  EXPECT_EQ(CheckMaxAge("0").message, "Invalid entry for MAXAGE.");
  EXPECT_EQ(CheckRate(7, "100").message, "Invalid entry for RTCM Type 18/19 Message Frequency.");
  EXPECT_TRUE(CheckRate(0, "99").ok);
}

TEST(RtcmCfgEntry, Type16TextRefusesWhatWouldSplitTheSentence) {
  for (const char* bad : {"a$b", "a*b", "a,b", "line\rbreak", "tab\there", "\x7f"})
    EXPECT_FALSE(TextAllowed(bad)) << bad;
  EXPECT_TRUE(TextAllowed("base station text at ridge; (ok) #1"));
  EXPECT_TRUE(TextAllowed(std::string(90, 'x')));
  EXPECT_FALSE(TextAllowed(std::string(91, 'x')));
}

TEST(RtcmCfgEntry, NormaliseAndSortSlots) {
  RtcmSettingsRec s;
  s.mode = 7;
  s.port = 'z';
  s.autoDiff = 'y';
  s.speedCode = 12;
  s.eotCode = 5;
  s.text = std::string(95, 'a');
  s.text[85] = ' ';
  NormaliseSettings(s);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.port, 'A');
  EXPECT_EQ(s.autoDiff, 'Y');
  EXPECT_EQ(s.reset, 'N');
  EXPECT_EQ(s.speedCode, 9);
  EXPECT_EQ(s.eotCode, 0);
  EXPECT_EQ(s.text.size(), 90u);
  s.slotRate = {5, 0, 99, 1, 5, 0, 0, 3, 0, 0};
  auto order = SortSlotsByRate(s);
  EXPECT_EQ(order[0].first, 1);
  EXPECT_EQ(order[6].first, 7);
  EXPECT_EQ(order[7].first, 0);  // equal rates keep slot order
  EXPECT_EQ(order[8].first, 4);
  EXPECT_EQ(order[9].first, 2);
}

}  // namespace
