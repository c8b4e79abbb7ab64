/*
 * Checks how the relay turns mount replies into live status keys, display strings and the shared
 * MountStatus, and which commands it sends by itself. The Polling tests set the state of a
 * simulated mount, then either wait for a running relay to show it or run the timer passes by hand
 * under a controlled clock. The ScriptedMount tests feed chosen replies to the read functions and
 * call them directly, so results can be checked as soon as a call returns. Angles travel as
 * hundredths of an arcsecond, 360000 to the degree, and the mount's clock as milliseconds since
 * J2000. The receive error counter is cumulative, so tests compare it before and after a step.
 */
#include "core/relay/RelayText.h"
#include "tests/core/relay/sim/RelayTestSupport.h"

namespace astrovane::testing {
namespace {
using D = CommunicationDevice;
using Polling = RelayTest;

TEST_F(Polling, TheIdlePollWritesTheLiveStatusKeysAndTheDisplayStrings) {
  auto& sim = ConnectMount(26);
  MakeRelay();
  // The two waits together cover a whole poll, so the comparisons below need no waits of their
  // own. The key holds degrees while the text holds hours: 10h00m00 is 10 * 15 = 150.
  ASSERT_TRUE(WaitUntil([] { return Key("MountRightAscension") == "150"; }));
  ASSERT_TRUE(WaitUntil([] { return Display(MountText::PoleStarTitle) != "<null>"; }));  // the last text of a poll
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"MountDeclination", "45"}, {"MountPier", "0"},     {"MountPointingNormal", "0"}, {"MountSlewing", "00"},
      {"MountTracking", "1"},     {"MountParked", "0"},   {"MountHome", "0"},
  };
  for (const auto& [key, value] : keys) EXPECT_EQ(Key(key), value) << key;
  EXPECT_EQ(Fundamentals::GetSetting(true, "Longitude"), "116.4");
  EXPECT_EQ(Fundamentals::GetSetting(true, "Latitude"), "39.9");
  const std::vector<std::pair<MountText, std::string>> texts = {
      {MountText::SystemStatus, "Tracking"},        {MountText::Gps, "NO GPS module"}, {MountText::RightAscension, "10h00m00.000s"},     {MountText::Declination, "+45°00’00.00”"},
      {MountText::PierSide, "East"},         {MountText::CenteringRate, "4"},                {MountText::UtcOffset, "+480min"},
      {MountText::SiteLatitude, "+39°54’00.00”"},  {MountText::SiteLongitude, "+116°24’00.00”"}, {MountText::DaylightSaving, "0"},              {MountText::PoleStarTitle, "Position of Polaris"},
      {MountText::ParkCaption, "Park"},           {MountText::TrackingRate, "Tracking Rate: Sidereal"},
  };
  for (const auto& [index, text] : texts) EXPECT_EQ(Display(index), text) << static_cast<int>(index);
  relay_->Shutdown();  // no poll changes the figures below while they are compared
  MountStatus& s = SharedMountStatus();
  EXPECT_EQ(s.MountState.load(), 1);
  EXPECT_DOUBLE_EQ(s.SiteLatitude.load(), 39.9);
  EXPECT_TRUE(s.NorthernHemisphere.load());
  // The clock follows the mount's, which shows the fixed date.
  EXPECT_NEAR(s.ClockOffset.load() * 86400.0, -mountClockOffsetMs_ / 1000.0, 2.0);
  EXPECT_NEAR(s.GetMountJulianDate(), kMountJulianDate, 1.0);
  EXPECT_TRUE(Display(MountText::LocalDate).size() == 10 && Display(MountText::LocalTime).size() == 8);
  std::string date, time;
  // 480 / 1440 is a third of a day, which moves the UTC Julian date on by 8 hours before it is
  // split into date and time.
  relay::FormatJulianDate(kMountJulianDate + 480.0 / 1440.0, date, time);  // the mount's zone is UTC+8
  EXPECT_EQ(Display(MountText::LocalDate), date);

  // The sidereal time is that of the mount's clock and site; its offset barely moves within a day.
  Fundamentals::AstronomyState now;
  Fundamentals::UpdateLocalSiderealTime(now);
  EXPECT_EQ(now.Inputs.SiteLongitude, 116.4);
  EXPECT_NEAR(s.SiderealOffset.load(), now.SiderealOffset, 1e-5);
  // The key is compared as text, so it has to come from the same FormatDouble conversion of the
  // same stored value; a rounded copy would fail.
  EXPECT_EQ(Key("MountDeltaSiderealTime"), num::FormatDouble(s.SiderealOffset.load()));
  EXPECT_EQ(Display(MountText::SiderealTime), relay::FormatSiderealTime(s.LocalSiderealTime.load()));

  // An equatorial mount that tracks gets its horizontal position computed from that sidereal time, not asked.
  EXPECT_EQ(sim.CountReceived(":GAC#"), 0);
  Fundamentals::AstronomyState horizontal;
  horizontal.Inputs = now.Inputs;
  // The second argument is the hour angle in degrees, sidereal time minus the right ascension of
  // 150, and the third is the declination. The exact comparisons below hold only because the
  // inputs and the sidereal time are the ones the relay used, and because it has been shut down
  // since.
  Fundamentals::EquatorialToHorizontal(horizontal, s.LocalSiderealTime.load() - 150.0, 45.0);
  EXPECT_DOUBLE_EQ(s.MountAltitude.load(), horizontal.ResultAltitude);
  EXPECT_DOUBLE_EQ(s.MountAzimuth.load(), horizontal.ResultAzimuth);
  EXPECT_EQ(Key("MountAltitude"), num::FormatDouble(horizontal.ResultAltitude));
}

TEST_F(Polling, KeysFollowTheSimulatedMountThroughSlewTrackingAndPark) {
  auto& sim = ConnectMount(26);
  Fundamentals::Durations().commandExpireMs = 100;  // commands claim their keys only briefly here
  // Copies the current state and changes only the slew duration, so the position and tracking
  // flags stay as they were. The slew has to last long enough for a poll to see it, since the test
  // waits for the "Slewing" text further down.
  sim.As<sim::MountDevice>().SetState([&] {
    auto st = sim.As<sim::MountDevice>().GetState();
    st.slewDurationMs = 400;
    return st;
  }());
  MakeRelay();
  ASSERT_TRUE(WaitUntil([] { return Key("MountTracking") == "1"; }));

  EXPECT_EQ(Alpaca(":ST0#", 1), "1");
  // The key and the text are awaited together because the key can change before the poll does:
  // queueing a tracking command already writes it. The text shows that the mount itself has
  // reported the new state.
  EXPECT_TRUE(WaitUntil([] { return Key("MountTracking") == "0" && Display(MountText::SystemStatus) == "Stopped"; }));
  EXPECT_EQ(Alpaca(":ST1#", 1), "1");
  EXPECT_TRUE(WaitUntil([] { return Key("MountTracking") == "1" && Display(MountText::SystemStatus) == "Tracking"; }));

  // A slew to 12 h, +30 deg: slewing while it runs, then the new position.
  MountDomeRelay::QueueMountCommand(":SRA064800000#", 1);
  // 10800000 / 360000 is 30 degrees, and the 64800000 sent before it is 180 degrees, or 12 h at 15
  // degrees an hour. Both targets must be queued ahead of the slew command that uses them.
  MountDomeRelay::QueueMountCommand(":Sd+10800000#", 1);
  MountDomeRelay::QueueMountCommand(":MS1#", 1);
  // The key has one digit for each axis, right ascension first, and a slew to a target sets both.
  EXPECT_EQ(Key("MountSlewing"), "11");  // written when queued
  EXPECT_TRUE(WaitUntil([] { return Display(MountText::SystemStatus) == "Slewing"; }));
  EXPECT_EQ(Key("MountSlewing"), "11");
  // The end of the slew is recognised by the new position and the cleared slewing digits together;
  // the declination and the target keys are read only after that.
  EXPECT_TRUE(WaitUntil([] { return Key("MountRightAscension") == "180" && Key("MountSlewing") == "00"; }));
  EXPECT_EQ(Key("MountDeclination"), "30");
  EXPECT_EQ(Key("MountTargetRightAscension"), "180");
  EXPECT_EQ(Key("MountTargetDeclination"), "30");

  MountDomeRelay::QueueMountCommand(":MP1#", 1);
  EXPECT_TRUE(WaitUntil([] { return Key("MountParked") == "1" && Display(MountText::ParkCaption) == "Unpark"; }));
  EXPECT_EQ(Display(MountText::SystemStatus), "Parked");
  EXPECT_EQ(Key("MountTracking"), "0");
  MountDomeRelay::QueueMountCommand(":MP0#", 1);
  EXPECT_TRUE(WaitUntil([] { return Key("MountParked") == "0" && Display(MountText::ParkCaption) == "Park"; }));
}

// Writing a state by hand also starts a validity window of commandExpireMs. Polls inside the
// window must leave the key alone, otherwise a client would see its own request undone before the
// mount could act on it. The mount here never starts tracking, so the key has to fall back to 0
// once the window is over.
TEST_F(Polling, AWrittenStateStandsUntilItsCompanionExpires) {
  auto& sim = ConnectMount(26);
  auto st = sim.As<sim::MountDevice>().GetState();
  st.systemStatus = 0;
  st.tracking = false;
  sim.As<sim::MountDevice>().SetState(st);
  Fundamentals::Durations().commandExpireMs = 700;
  MakeRelay();
  ASSERT_TRUE(WaitUntil([] { return Display(MountText::SystemStatus) == "Stopped"; }));
  // The program clock stands still: the polls go on (they count on the steady clock), the window not.
  auto ticks = std::make_shared<std::atomic<std::int64_t>>(CurrentUtcTicks());
  // The relay's thread reads this clock while the test moves it, hence the atomic. The lambda
  // holds its own share of the counter, so the counter lives as long as the installed source does.
  platform::SetUtcTicksSourceForTesting([ticks] { return ticks->load(); });
  // What an Alpaca client's Tracking=true writes, before the mount has done anything.
  Fundamentals::SetMountTracking(true);
  sim.ClearReceived();
  ASSERT_TRUE(sim.WaitForReceivedCount(6, 60000));  // a few polls inside the window
  // The mount has reported "not tracking" throughout, so a 1 here can only be the written value
  // that the polls left standing.
  EXPECT_EQ(Key("MountTracking"), "1");
  *ticks += 701LL * 10000;  // past the companion's expiry: the next poll writes what the mount says
  // The clock was moved by 701 * 10000 = 7010000 ticks of 100 ns, one millisecond more than the
  // 700 ms window.
  EXPECT_TRUE(WaitUntil([] { return Key("MountTracking") == "0"; }));
  platform::SetUtcTicksSourceForTesting({});
}

TEST_F(Polling, TheHemisphereFollowsTheSite) {
  auto& sim = ConnectMount(26);
  auto st = sim.As<sim::MountDevice>().GetState();
  // 35 * 360000 = 12600000 hundredths of an arcsecond. The hemisphere flag set next contradicts
  // this latitude on purpose.
  st.latitude = 35 * 360000;
  st.northernHemisphere = false;
  sim.As<sim::MountDevice>().SetState(st);
  MakeRelay();
  // The first poll sees 35 deg north with the southern hemisphere set and corrects the mount once.
  EXPECT_TRUE(WaitUntil([] { return Display(MountText::PoleStarTitle) == "Position of Polaris"; }));
  EXPECT_TRUE(sim.As<sim::MountDevice>().GetState().northernHemisphere);
  // Queued commands go before the next poll: two more status polls after the relay knows the new
  // hemisphere, and every correction it queued has reached the mount.
  const auto afterTwoMorePolls = [&sim] {
    // The count is taken when the lambda is called, so each use waits for two polls from that
    // moment on, whatever came before.
    const int polls = sim.CountReceived(":GLS#");
    return WaitUntil([&sim, polls] { return sim.CountReceived(":GLS#") >= polls + 2; });
  };
  ASSERT_TRUE(WaitUntil([] { return SharedMountStatus().NorthernHemisphere.load(); }));
  ASSERT_TRUE(afterTwoMorePolls());
  const int corrections = sim.CountReceived(":SHE1#");
  EXPECT_GE(corrections, 1);
  EXPECT_LE(corrections, 2);  // at most the poll that raced the correction asks again
  ASSERT_TRUE(afterTwoMorePolls());
  // Once the mount reports the hemisphere that fits its latitude, further polls must not send the
  // correction again; the count has to stay flat over two more polls.
  EXPECT_EQ(sim.CountReceived(":SHE1#"), corrections);
  EXPECT_EQ(SharedMountStatus().PoleStarName.Get(), "Polaris");

  st = sim.As<sim::MountDevice>().GetState();
  // The mount now holds the northern flag from the correction above, so a southern latitude forces
  // a correction the other way, with ":SHE0#".
  st.latitude = -35 * 360000;
  sim.As<sim::MountDevice>().SetState(st);
  EXPECT_TRUE(WaitUntil([] { return Display(MountText::PoleStarTitle) == "Position of Sigma Octantis"; }));
  EXPECT_GE(sim.CountReceived(":SHE0#"), 1);
  EXPECT_FALSE(SharedMountStatus().NearEquator.load());
}

// The clock command carries 13 digits of milliseconds since J2000, so a computer time before J2000
// or beyond 13 digits cannot be expressed. In those cases the clock command is left out, while the
// daylight saving and time zone commands still go out.
TEST_F(Polling, TheMountClockIsSetFromTheComputerOnlyWhenItCanHoldIt) {
  auto& sim = ConnectMount(26);
  constexpr std::int64_t kJ2000Ticks = 630823248000000000LL;
  constexpr std::int64_t kTicksPerMs = 10000;
  struct Case {
    std::int64_t ticks;
    const char* clock;  // nullptr: no clock command
  };
  // The cases sit on both sides of each limit. One tick before J2000 is already refused and J2000
  // itself gives 13 zeros. At the upper end the 9999 extra ticks are less than a millisecond and
  // are cut off, leaving 13 nines; one full millisecond above that would need a 14th digit.
  const Case cases[] = {
      {621355968050000000LL, nullptr},  // 1970-01-01 00:00:05 UTC, a computer that has not set its clock
      {kJ2000Ticks - 1, nullptr},
      {kJ2000Ticks, ":SUT0000000000000#"},
      {kJ2000Ticks + 9'999'999'999'999LL * kTicksPerMs + kTicksPerMs - 1, ":SUT9999999999999#"},
      {kJ2000Ticks + 10'000'000'000'000LL * kTicksPerMs, nullptr},
  };
  for (const auto& c : cases) {
    platform::SetUtcTicksSourceForTesting([t = c.ticks] { return t; });
    sim.ClearReceived();
    // With true the commands go straight to the mount, so they are in the received list when the
    // call returns, without a relay. With false they are queued, as the last test shows.
    MountDomeRelay::SetMountTime(true);
    const auto sent = sim.ReceivedCommands();
    ASSERT_EQ(sent.size(), c.clock ? 3u : 2u) << c.ticks;
    // rfind with start position 0 can match only at the very beginning, which makes this a prefix
    // check.
    EXPECT_EQ(sent[0].rfind(":SDS", 0), 0u) << sent[0];
    EXPECT_EQ(sent[1].rfind(":SG", 0), 0u) << sent[1];
    if (c.clock) {
      EXPECT_EQ(sent[2], c.clock);
    }
  }
  platform::SetUtcTicksSourceForTesting({});
}

TEST_F(Polling, TheIdlePollWaitsMoreThan1005MsAfterTheLastOne) {
  auto& sim = ConnectMount(26);
  RelayDurations().idlePollIntervalMs = 1005;
  std::int64_t ticks = CurrentUtcTicks();
  std::mutex m;
  std::int64_t steady = 1'000'000;
  platform::SetUtcTicksSourceForTesting([&] {
    std::lock_guard lock(m);
    return ticks;
  });
  platform::SetSteadyMillisecondsSourceForTesting([&] {
    std::lock_guard lock(m);
    return steady;
  });
  // Moves both clocks by the same amount under one lock, so another thread never reads a half-made
  // change. The UTC source counts 100 ns ticks, 10000 to the millisecond.
  auto advance = [&](std::int64_t ms) {
    std::lock_guard lock(m);
    ticks += ms * 10000;
    steady += ms;
  };
  auto& relay = MakeRelay(false, false);
  MountStatus& s = SharedMountStatus();
  s.MountState = 1;  // a tracking equatorial mount is not asked for its horizontal position
  s.AltAzimuthMount = false;
  // Sets both stamps of the last poll to the present, one on the UTC clock and one on the steady
  // clock, so the steps below are measured from a known zero.
  s.LastPollTimeMs = CurrentJulianMilliseconds();
  s.LastPollSteadyMs = SteadyMilliseconds();
  sim.ClearReceived();
  advance(300);
  relay.OnRelayTimerElapsed(true);
  EXPECT_TRUE(sim.ReceivedCommands().empty());
  advance(705);  // 1005 ms: not more than 1005
  relay.OnRelayTimerElapsed(true);
  EXPECT_TRUE(sim.ReceivedCommands().empty());
  // 300 + 705 + 1 = 1006 ms since the last poll, the first whole millisecond above the limit.
  advance(1);
  relay.OnRelayTimerElapsed(true);
  EXPECT_EQ(sim.ReceivedCommands(), (std::vector<std::string>{":GUT#", ":GEP#", ":GLS#"}));
  // A poll renews both stamps, so the next interval starts here. That is why a single step of 1006
  // ms is enough for the second poll below.
  EXPECT_EQ(s.LastPollTimeMs.load(), CurrentJulianMilliseconds());
  EXPECT_EQ(s.LastPollSteadyMs.load(), SteadyMilliseconds());
  // Without the site following the mount, the clock is not read.
  s.RefreshBasicInformation = false;
  sim.ClearReceived();
  advance(1006);
  relay.OnRelayTimerElapsed(true);
  EXPECT_EQ(sim.ReceivedCommands(), (std::vector<std::string>{":GEP#", ":GLS#"}));
}

// Without tracking, the horizontal position cannot be taken from the computed equatorial one and
// is asked of the mount with ":GAC#". Status 7 is the zero position, which also sets the home key.
TEST_F(Polling, AMountThatDoesNotTrackIsAskedForItsHorizontalPosition) {
  auto& sim = ConnectMount(26);
  auto st = sim.As<sim::MountDevice>().GetState();
  st.systemStatus = 7;
  st.altitude = -1234567;
  st.azimuth = 98765432;
  sim.As<sim::MountDevice>().SetState(st);
  MakeRelay(false);
  // The checks from here on do not wait: they rely on the status having been read by the time
  // MakeRelay returns.
  EXPECT_GE(sim.CountReceived(":GAC#"), 1);
  EXPECT_EQ(Key("MountHome"), "1");
  // -1234567 is -12345.67 arcseconds: 3 * 3600 leaves 1545.67, and 25 * 60 leaves 45.67. Likewise
  // 98765432 gives 274 degrees, 20 minutes and 54.32 seconds.
  EXPECT_EQ(Display(MountText::Altitude), "-03°25’45.67”");
  EXPECT_EQ(Display(MountText::Azimuth), "274°20’54.32”");
  EXPECT_EQ(Key("MountAzimuth"), num::FormatDouble(98765432 / 360000.0));
  EXPECT_EQ(Display(MountText::SystemStatus), "Stopped at Zero Position");
}

// Replies the simulated mount never gives, served by a scripted device.
class ScriptedMount : public RelayTest {
 protected:
  void SetUp() override {
    RelayTest::SetUp();
    auto device = std::make_unique<ScriptedDevice>();
    // The plain pointer has to be taken before the device is moved into the connection, which owns
    // it from then on. Tests use the pointer to change replies but must not delete it.
    device_ = device.get();
    ConnectMount(std::move(device));
    MakeRelay(false, false);
  }
  int ReceiveErrors() { return Fundamentals::GetChannel(D::Mount).ReceiveErrors.load(); }
  ScriptedDevice* device_ = nullptr;
};

// A ":GLS#" reply: longitude, latitude + 90 deg, GPS, status, tracking rate, centering rate, hemisphere.
std::string Gls(const std::string& longitude = "+04190400", const std::string& latitude = "46764000",
                char gps = '0', char status = '1', char rate = '0', char centering = '5', char hemisphere = '1') {
  // The parts add up to 24 characters: 9 + 8 for the coordinates, five single digits, the
  // hemisphere and the closing '#'. The default latitude 46764000 / 360000 is 129.9, which is 39.9
  // degrees north once the added 90 is taken off.
  return longitude + latitude + gps + status + rate + centering + '0' + hemisphere + '#';
}

TEST_F(ScriptedMount, StatusRepliesAreCheckedFieldByField) {
  MountStatus& s = SharedMountStatus();
  struct Case {
    std::string reply;
    bool accepted;
    int errors;
    const char* logText;
  };
  // Each bad reply differs from the accepted one in a single field, so the logged text shows which
  // check refused it. Of the two range cases, 99990400 / 360000 is about 277.8 degrees of
  // longitude, and 99999999 is about 187.8 degrees of latitude after subtracting 90.
  const Case cases[] = {
      {Gls("+0419A400"), false, 1, "ERROR: Mount status is illegal!"},
      {Gls("04190400+"), false, 1, "ERROR: Mount status is illegal!"},
      {Gls("+04190400", "46764000", '3'), false, 1, "ERROR: Mount GPS status is invalid!"},
      {Gls("+04190400", "46764000", '0', '9'), false, 1, "ERROR: Mount system status is invalid!"},
      {Gls("+04190400", "46764000", '0', '1', '6'), false, 1, "ERROR: Mount tracking rate is invalid!"},
      {Gls("+04190400", "46764000", '0', '1', '0', '0'), false, 1, "ERROR: Mount centering rate is invalid!"},
      {Gls("+04190400", "46764000", '0', '1', '0', '5', '3'), false, 1, "ERROR: Mount Hemisphere is invalid!"},
      {Gls("+99990400"), false, 0, nullptr},  // longitude out of range: stops without a count
      {Gls("+04190400", "99999999"), false, 0, nullptr},
      {Gls(), true, 0, nullptr},
  };
  for (const auto& c : cases) {
    // A reply of the wrong length could be refused before its fields are looked at, and the case
    // would then prove nothing.
    ASSERT_EQ(c.reply.size(), 24u);
    device_->SetReply(":GLS#", c.reply);
    const int before = ReceiveErrors();
    const int logBefore = c.logText ? CountInLog(c.logText) : 0;
    EXPECT_EQ(MountDomeRelay::PollMountLocationAndStatus(), c.accepted) << c.reply;
    EXPECT_EQ(ReceiveErrors() - before, c.errors) << c.reply;
    if (c.logText) {
      EXPECT_EQ(CountInLog(c.logText) - logBefore, 1) << c.reply;
    }
  }
  // A bad tracking rate still leaves the state and its keys stored.
  device_->SetReply(":GLS#", Gls("+04190400", "46764000", '0', '0', '7'));
  // The fields are handled in order and stored as they pass, so a refused reply can still have
  // changed the status: state '0' comes before the bad rate '7' and stays in force.
  EXPECT_FALSE(MountDomeRelay::PollMountLocationAndStatus());
  EXPECT_EQ(Display(MountText::SystemStatus), "Stopped");
  EXPECT_EQ(Key("MountTracking"), "0");
  device_->SetReply(":GLS#", Gls());
  // Puts the state back to tracking, so that the text and key left alone by status 9 differ from
  // the "Stopped" of the step before.
  ASSERT_TRUE(MountDomeRelay::PollMountLocationAndStatus());
  // Status 9: kept as the digit, keys and text as they were.
  EXPECT_EQ(Display(MountText::SystemStatus), "Tracking");
  device_->SetReply(":GLS#", Gls("+04190400", "46764000", '0', '9'));
  EXPECT_FALSE(MountDomeRelay::PollMountLocationAndStatus());
  EXPECT_EQ(s.MountState.load(), 9);
  EXPECT_EQ(Display(MountText::SystemStatus), "Tracking");
  EXPECT_EQ(Key("MountTracking"), "1");
}

TEST_F(ScriptedMount, ABlankReplyIsCountedOnceByTheExchange) {
  // Cutting off the '#' and adding a digit keeps the length at 24, so only the missing terminator
  // makes the reply bad. The exchange counts that error; the status check must neither count it
  // again nor log its own message.
  device_->SetReply(":GLS#", Gls().substr(0, 23) + "1");  // no '#' at the end: the exchange refuses it
  const int before = ReceiveErrors();
  EXPECT_FALSE(MountDomeRelay::PollMountLocationAndStatus());
  EXPECT_EQ(ReceiveErrors() - before, 1);
  EXPECT_EQ(CountInLog("ERROR: Mount status is illegal!"), 0);
}

TEST_F(ScriptedMount, LatitudeEdgesAndTheHalfSiderealRate) {
  MountStatus& s = SharedMountStatus();
  s.NorthernHemisphere = false;
  // 36000000 is exactly 10 deg north: no correction, and near the equator.
  device_->SetReply(":GLS#", Gls("+04190400", "36000000", '0', '1', '0', '5', '0'));
  // 36000000 / 360000 is 100, less 90 gives 10 degrees. The limit itself still belongs to the
  // equator zone, where the mount's southern setting is left alone; 36000001 in the next step is a
  // hundredth of an arcsecond outside it and needs a correction.
  ASSERT_TRUE(MountDomeRelay::PollMountLocationAndStatus());
  EXPECT_TRUE(s.NearEquator.load());
  EXPECT_EQ(relay_->CommandQueue().LocalCount(), 0u);
  s.NorthernHemisphere = false;
  device_->SetReply(":GLS#", Gls("+04190400", "36000001", '0', '1', '0', '5', '0'));
  ASSERT_TRUE(MountDomeRelay::PollMountLocationAndStatus());
  EXPECT_FALSE(s.NearEquator.load());
  std::string command;
  std::int32_t id = 0, length = 0;
  // The correction is queued rather than sent from within the poll. No relay pass runs in this
  // test, so it is still there to be taken out.
  ASSERT_TRUE(relay_->CommandQueue().TryDequeue(command, id, length));
  EXPECT_EQ(command, ":SHE1#");

  // Rate 5 on model 26 (not 10 or 11): not a preset, the text stays.
  const std::string before = Display(MountText::TrackingRate);
  device_->SetReply(":GLS#", Gls("+04190400", "46764000", '0', '1', '5'));
  // Unlike the rates '6' and '7' above, '5' is a valid reply: the poll succeeds and only marks the
  // rate as not being a preset.
  ASSERT_TRUE(MountDomeRelay::PollMountLocationAndStatus());
  EXPECT_FALSE(s.PresetTrackingRate.load());
  EXPECT_EQ(Display(MountText::TrackingRate), before);
}

TEST_F(ScriptedMount, TheMountTimeAndItsClock) {
  MountStatus& s = SharedMountStatus();
  // J2000.0 exactly: a mount whose clock was never set.
  device_->SetReply(":GUT#", "+48000000000000000#");
  s.ClockOffset = 0.0;
  // A clock reading of zero fails the read and leaves the offset alone, yet the time zone in the
  // same reply is still stored.
  EXPECT_FALSE(MountDomeRelay::ReadMountTime(true));
  EXPECT_EQ(s.ClockOffset.load(), 0.0);
  EXPECT_EQ(s.UtcOffsetMinutes.load(), 480);
  EXPECT_EQ(Display(MountText::UtcOffset), "+480min");

  // Two reads 0.4 s apart whose differences differ by 0.3 s keep the first offset.
  std::int64_t ticks = CurrentUtcTicks();
  platform::SetUtcTicksSourceForTesting([&] { return ticks; });
  // 63082324800000 is J2000 in milliseconds on the tick scale, so the result is what a mount
  // running lagMs behind the computer would report. A lag of 5000 must appear as an offset of +5
  // s, held in days.
  const auto mountMs = [&](std::int64_t pcTicks, std::int64_t lagMs) {
    return pcTicks / 10000 - 63082324800000LL - lagMs;
  };
  device_->SetReply(":GUT#", "+4800" + sim::Digits(mountMs(ticks, 5000), 13) + "#");
  ASSERT_TRUE(MountDomeRelay::ReadMountTime(true));
  const double first = s.ClockOffset.load();
  EXPECT_NEAR(first * 86400.0, 5.0, 0.002);
  EXPECT_EQ(Key("MountDeltaTime"), num::FormatDouble(first));
  ticks += 4000000;
  device_->SetReply(":GUT#", "+4800" + sim::Digits(mountMs(ticks, 5300), 13) + "#");
  ASSERT_TRUE(MountDomeRelay::ReadMountTime(true));
  // The lag went from 5.0 to 5.3 s, a change small enough to count as jitter, so the offset must
  // stay exactly the same double. Only ClockDifference takes the new reading.
  EXPECT_EQ(s.ClockOffset.load(), first);
  EXPECT_NEAR(s.ClockDifference.load() * 86400.0, 5.3, 0.002);
  // More than a second apart: the offset follows.
  device_->SetReply(":GUT#", "+4801" + sim::Digits(mountMs(ticks, 7000), 13) + "#");
  // A lag of 7.0 s is 2.0 s away from the offset in use, so the offset is replaced. The digit
  // after the zone is now 1, which turns daylight saving on.
  ASSERT_TRUE(MountDomeRelay::ReadMountTime(true));
  EXPECT_NEAR(s.ClockOffset.load() * 86400.0, 7.0, 0.002);
  EXPECT_TRUE(s.DaylightSaving.load());

  for (const auto& [reply, text] : std::vector<std::pair<std::string, std::string>>{
           {"+78100000000000000#", "ERROR: Mount TimeZone is invalid!"},
           {"+48020000000000000#", "ERROR: Mount DST is invalid!"},
           {"048000000000000000#", "ERROR: Mount Time is illegal!"}}) {
    // Each reply breaks one rule: a zone of 781 minutes, a daylight saving digit of 2, and a
    // missing sign in front. Each must fail the read and log its own message once.
    device_->SetReply(":GUT#", reply.size() == 19 ? reply : reply + "#");
    EXPECT_FALSE(MountDomeRelay::ReadMountTime(false)) << reply;
    EXPECT_EQ(CountInLog(text), 1) << reply;
  }
}

TEST_F(ScriptedMount, PositionFieldsAndThePierSide) {
  // Nine characters of declination, nine digits of right ascension, then the pier side and the
  // pointing digit. 82345678 is 823456.78 arcseconds, which divided by 15 gives 54897.119 s, or
  // 15h14m57.119s. Pier digit 2 becomes -1 in the key.
  device_->SetReply(":GEP#", "-01234567082345678" "20#");
  MountDomeRelay::ReadMountPosition();
  EXPECT_EQ(Key("MountPier"), "-1");
  EXPECT_EQ(Display(MountText::PierSide), "Neither");
  EXPECT_EQ(Key("MountDeclination"), num::FormatDouble(-1234567 / 360000.0));
  EXPECT_EQ(Display(MountText::RightAscension), "15h14m57.119s");
  EXPECT_EQ(Key("MountPointingNormal"), "0");
  device_->SetReply(":GEP#", "+32400001000000000" "00#");
  const int before = Fundamentals::GetChannel(D::Mount).ReceiveErrors.load();
  // 32400000 would be exactly 90 degrees; this declination is one hundredth of an arcsecond more
  // and is refused.
  MountDomeRelay::ReadMountPosition();
  EXPECT_EQ(Fundamentals::GetChannel(D::Mount).ReceiveErrors.load() - before, 1);
  EXPECT_EQ(CountInLog("ERROR: Mount declination is invalid!"), 1);
}

TEST_F(ScriptedMount, SettingTheClockFromThePcQueuesThreeCommands) {
  const char* saved = std::getenv("TZ");
  // The text is copied because a later setenv may invalidate what getenv returned; afterwards the
  // pointer serves only to tell whether TZ was set at all.
  const std::string savedTz = saved ? saved : "";
  ::setenv("TZ", "IST-5:30", 1);
  MountDomeRelay::SetMountTime(false);
  // The zone is restored before the first assertion, so a failed check cannot leave later tests in
  // the wrong zone. POSIX counts zones westward, so "IST-5:30" is 5 h 30 min ahead of UTC, hence
  // "+330" below.
  if (saved) ::setenv("TZ", savedTz.c_str(), 1); else ::unsetenv("TZ");
  tzset();
  std::vector<std::string> commands;
  std::string command;
  std::int32_t id = 0, length = 0;
  while (relay_->CommandQueue().TryDequeue(command, id, length)) {
    EXPECT_EQ(length, 1);
    commands.push_back(command);
  }
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0], ":SDS0#");
  EXPECT_EQ(commands[1], ":SG+330#");
  // Four characters of ":SUT", 13 digits and the '#' make 18. The digits themselves depend on the
  // current time and are not compared.
  EXPECT_EQ(commands[2].size(), 18u);
  EXPECT_EQ(commands[2].substr(0, 4), ":SUT");
}

}  // namespace
}  // namespace astrovane::testing
