/*
 * Checks what the telescope adapter reports from stored settings, its own predictions and the
 * mount's answers, and then how its HTTP routes respond. The first group calls the adapter
 * directly: a test seeds Fundamentals settings, queues a command or moves a simulated clock, then
 * reads a property or the key that was written back. The second group starts a server without a
 * mount or relay behind it, so it covers routing, parameter checks, constant answers and logging.
 * Settings, durations, the clock source and the log sink are all shared outside the fixture, so
 * each test has to seed what it depends on.
 */
#include <cmath>
#include <set>

#include "alpaca/devices/AlpacaTelescope.h"
#include "alpaca/server/AlpacaErrors.h"
#include "alpaca/server/AlpacaLog.h"
#include "tests/alpaca/devices/telescope/TelescopeTestSupport.h"

namespace astrovane::testing {
namespace {

using alpaca::AlpacaTelescope;

// The adapter alone, called directly, with a scripted relay and a clock the test moves.
class TelescopeState : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The tests compare against exact stored values, so the keys they rely on are seeded or
    // emptied here. An empty delta key stands for a mount whose clock has not been read yet, which
    // the clock test uses as its starting point.
    Fundamentals::SetSetting("AstrovaneReady", "1");
    Fundamentals::SetSetting("MountASCOMMountType", "0");
    for (const char* key : {"MountSlewing", "MountSlewingCommandExpireTime", "MountDeltaTime",
                            "MountDeltaSiderealTime", "MountAltitude", "MountAzimuth"})
      Fundamentals::SetSetting(key, "");
    // The slew watch test is built around this value: 1500 ms falls inside the hold and 2500 ms
    // falls after it.
    alpaca::TelescopeDurations().predictionHoldMs = 2000;
    now_ = CurrentUtcTicks();
    // The lambda reads now_ through this, so it must not outlive the fixture; TearDown replaces
    // it.
    platform::SetUtcTicksSourceForTesting([this] { return now_.load(); });
  }
  void TearDown() override {
    platform::SetUtcTicksSourceForTesting({});
    DeviceTest::TearDown();
  }
  // One tick is 100 ns, so a millisecond is 10000 ticks and Advance(1500) adds 15000000. The cast
  // comes before the multiplication so that a long step cannot overflow int.
  void Advance(int ms) { now_ += static_cast<std::int64_t>(ms) * 10000; }
  static std::string Key(const std::string& key) { return Fundamentals::GetSetting(key); }
  // ":GAC#" of a mount at this altitude and azimuth.
  static std::string AltAzReply(double altitude, double azimuth) {
    // Angles travel as hundredths of an arcsecond, 360000 to the degree: 45 becomes 16200000 and
    // 180 becomes 64800000. Rounding keeps a product that lands just below a whole count from
    // losing one.
    return sim::Digits(std::llround(altitude * 360000), 8, true) + sim::Digits(std::llround(azimuth * 360000), 9) + "#";
  }

  std::atomic<std::int64_t> now_{0};
};

// The stored value holds one character per axis: the first follows ":me#" and ":qR#", the second
// ":mn#" and ":qD#". A command for one axis must carry the other character over, while slews and
// ":Q#" replace both, which is why they also work from an empty or malformed value.
TEST_F(TelescopeState, QueuedCommandsPredictTheMountState) {
  FakeRelay relay(kMountCommandQueueName);
  AlpacaTelescope t;
  struct Case {
    const char* before;
    const char* command;
    const char* after;
    bool companion;  // "MountSlewingCommandExpireTime" written
  };
  const Case cases[] = {
      {"10", ":qR#", "00", true},   {"00", ":mn#", "01", true},  {"01", ":me#", "11", true},
      {"11", ":qD#", "10", true},   {"10", ":ECP2#", "11", true}, {"11", ":Q#", "00", true},
      {"00", ":MSS#", "11", true},  {"00", ":MH#", "11", true},  {"", ":MS1#", "11", true},
      {"x", ":MP1#", "11", true},   {"00", ":GLS#", "00", false},
      // Keeping an axis needs two stored characters: nothing is written then, not even the time.
      {"1", ":me#", "1", false},    {"", ":qD#", "", false},
  };
  for (const auto& c : cases) {
    // Both keys are reset for every row, so the rows do not depend on each other, and a filled
    // expire time can only come from the command just sent.
    Fundamentals::SetSetting("MountSlewing", c.before);
    Fundamentals::SetSetting("MountSlewingCommandExpireTime", "");
    t.SendCommand(c.command, 0);
    EXPECT_EQ(Key("MountSlewing"), c.after) << c.before << " " << c.command;
    EXPECT_EQ(!Key("MountSlewingCommandExpireTime").empty(), c.companion) << c.before << " " << c.command;
  }
  // Seeded with the opposite value, so the "0" below must come from the command.
  Fundamentals::SetSetting("MountParked", "1");
  t.SendCommand(":MP0#", 0);
  EXPECT_EQ(Key("MountParked"), "0");
  t.SendCommand(":ST1#", 0);
  EXPECT_EQ(Key("MountTracking"), "1");
  t.SendCommand(":ST0#", 0);
  EXPECT_EQ(Key("MountTracking"), "0");
}

TEST_F(TelescopeState, AltAzSlewWatchDecidesSlewingUntilTheMountMovesAway) {
  FakeRelay relay(kMountCommandQueueName);
  relay.SetReply(":GAC#", AltAzReply(45, 180));
  AlpacaTelescope t;
  Fundamentals::SetSetting("MountSlewing", "00");
  // Azimuth comes first here, whereas AltAzReply and IsNearAltAz take altitude first.
  t.StartAltAzSlewWatch(180, 45);
  // Within the hold the mount's own "not slewing" is not believed yet.
  Advance(1500);
  EXPECT_TRUE(t.Slewing());
  // After it, the mount at the target ends the slew.
  Advance(1000);
  // 2500 ms have now passed, more than the 2000 ms hold, so the reported position counts: it
  // equals the target.
  EXPECT_FALSE(t.Slewing());
  EXPECT_TRUE(t.IsAltAzSlewWatched());
  // Arrived: a stale "slewing" status is not believed while the mount stays at the target...
  Fundamentals::SetSetting("MountSlewing", "11");
  EXPECT_FALSE(t.Slewing());
  // ...but a mount that has moved away is slewing again, and the watch is over.
  relay.SetReply(":GAC#", AltAzReply(46, 180));
  // One degree off in altitude is far outside the tolerance, which the next test places between
  // 0.0166 and 0.02 degrees.
  EXPECT_TRUE(t.Slewing());
  EXPECT_FALSE(t.IsAltAzSlewWatched());
  // A motion command clears a watch; ":MSS#" does not.
  t.StartAltAzSlewWatch(180, 45);
  t.OnCommandQueued(":MSS#");
  EXPECT_TRUE(t.IsAltAzSlewWatched());
  t.OnCommandQueued(":Q#");
  EXPECT_FALSE(t.IsAltAzSlewWatched());
  // While watched, Altitude and Azimuth ask the mount.
  t.StartAltAzSlewWatch(180, 45);
  // Forgets the queries made by the Slewing calls above, so the exact list below holds just what
  // Altitude sent. The scripted reply stays in force, hence the 46.
  relay.Clear();
  EXPECT_DOUBLE_EQ(t.Altitude(), 46.0);
  EXPECT_EQ(relay.Commands(), std::vector<std::string>{":GAC#"});
  // The fresh reading is also stored, so the key changes from empty to the mount's value.
  EXPECT_EQ(Key("MountAltitude"), "46");
  // A connection change ends it too.
  t.SetConnected(true);
  EXPECT_FALSE(t.IsAltAzSlewWatched());
  t.SetConnected(false);
}

TEST_F(TelescopeState, NearTheAltAzTargetAcrossNorth) {
  // Azimuth has to be compared around the circle: the plain difference is 359.99 degrees, the real
  // one 0.01.
  EXPECT_TRUE(AlpacaTelescope::IsNearAltAz(10, 0.005, 10, 359.995));
  EXPECT_TRUE(AlpacaTelescope::IsNearAltAz(10.0166, 0, 10, 0));
  EXPECT_FALSE(AlpacaTelescope::IsNearAltAz(10.02, 0, 10, 0));
  EXPECT_FALSE(AlpacaTelescope::IsNearAltAz(10, 0.02, 10, 0));
  // Right ascension wraps at 24 hours: from 23.999 to 0.0005 is a gap of 0.0015 hours.
  EXPECT_TRUE(AlpacaTelescope::IsNearTarget(23.999, 10, 0.0005, 10));
  EXPECT_FALSE(AlpacaTelescope::IsNearTarget(1, 10, 1, 10.05));
}

TEST_F(TelescopeState, MountClockAndSiderealTime) {
  AlpacaTelescope t;
  // Without a stored clock difference the date falls back to the floor value, and without a
  // sidereal one the sidereal time is 0.
  EXPECT_EQ(t.UTCDate().Ticks, AlpacaTelescope::kMountTimeFloorTicks);
  EXPECT_EQ(t.SiderealTime(), 0.0);
  Fundamentals::SetSetting("MountDeltaSiderealTime", "12.5");
  // 864000000000 ticks make a day, and 1721425.5 is the Julian date at tick zero, midnight of 1
  // January of year 1. The floor date is used because MountDeltaTime is still empty.
  const double jd = AlpacaTelescope::kMountTimeFloorTicks / 864000000000.0 + 1721425.5;
  const double x = 12.5 + jd * 360.0 * 1.0027378119113546;
  // The sum is in degrees, so it is reduced to 0 up to 360 and divided by 15 to give hours. Using
  // floor keeps the result in range for negative sums too.
  EXPECT_DOUBLE_EQ(t.SiderealTime(), (x - 360.0 * std::floor(x / 360.0)) / 15.0);
  // The mount clock lags the computer's by one second.
  Fundamentals::SetSetting("MountDeltaTime", num::FormatDouble(1.0 / 86400));
  EXPECT_NEAR(static_cast<double>(now_.load() - t.UTCDate().Ticks), 10000000.0, 2.0);
  // So many days cannot be expressed in ticks; the result must be the floor date, not an
  // overflowed number.
  Fundamentals::SetSetting("MountDeltaTime", "1e300");
  EXPECT_EQ(t.UTCDate().Ticks, AlpacaTelescope::kMountTimeFloorTicks);
}

TEST_F(TelescopeState, ReadsOfAtParkAreThrottled) {
  AlpacaTelescope t;
  // Long enough that the first read (a store read, slow on a loaded machine) ends well inside it.
  alpaca::TelescopeDurations().readThrottleMs = 500;
  t.AtPark();
  // Taken after the first read has returned, so the wait measured belongs to the second read
  // alone. It is real time, as the test clock stands still here; 499 leaves a millisecond for
  // rounding.
  const auto start = std::chrono::steady_clock::now();
  t.AtPark();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(499));
  // The durations are shared, so later tests would otherwise wait half a second per read.
  alpaca::TelescopeDurations().readThrottleMs = 10;
}

TEST_F(TelescopeState, MountTypeDecidesCapabilitiesAndDeviceStateEntries) {
  AlpacaTelescope t;
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& entry : t.DeviceState()) out.push_back(entry.Name.value_or(""));
    return out;
  };
  const std::vector<std::string> all = {"Altitude",     "AtHome",   "AtPark",   "Azimuth", "Declination",
                                        "IsPulseGuiding", "RightAscension", "SideOfPier", "SiderealTime",
                                        "Slewing",      "Tracking", "UTCDate",  "TimeStamp"};
  EXPECT_EQ(names(), all);
  Fundamentals::SetSetting("MountASCOMMountType", "1");
  EXPECT_EQ(t.AlignmentMode(), alpaca::AlpacaAlignmentMode::AltAz);
  EXPECT_TRUE(t.CanSyncAltAz());
  EXPECT_FALSE(t.CanPulseGuide());
  std::vector<std::string> withoutGuiding = all;
  // Index 7 is SideOfPier and 5 is IsPulseGuiding. The higher one goes first, since erasing 5
  // would shift SideOfPier to 6.
  withoutGuiding.erase(withoutGuiding.begin() + 7);
  withoutGuiding.erase(withoutGuiding.begin() + 5);
  EXPECT_EQ(names(), withoutGuiding);
  // An unknown mount type makes the single properties throw, but DeviceState must still answer,
  // leaving out the same two entries as for type 1.
  Fundamentals::SetSetting("MountASCOMMountType", "7");
  try {
    t.AlignmentMode();
    ADD_FAILURE();
  } catch (const alpaca::AlpacaException& e) {
    EXPECT_EQ(e.ErrorNumber(), 1025);
    EXPECT_STREQ(e.what(), "Invalid value has been set in AlignmentMode");
  }
  EXPECT_THROW(t.CanSetPierSide(), alpaca::AlpacaException);
  EXPECT_EQ(names(), withoutGuiding);
  Fundamentals::SetSetting("MountASCOMMountType", "2");
  EXPECT_EQ(t.AlignmentMode(), alpaca::AlpacaAlignmentMode::Polar);
  EXPECT_FALSE(t.CanSetPierSide());
  EXPECT_TRUE(t.CanMoveAxis(7));
  EXPECT_FALSE(t.CanMoveAxis(2));
}

using Routes = TelescopeTest;

TEST_F(Routes, EveryTelescopeRouteIsThereOnce) {
  // Without the mount side every command fails at once, so each route can be called safely.
  StartServer();
  const char* const gets[] = {
      "alignmentmode", "altitude", "aperturearea", "aperturediameter", "athome", "atpark", "axisrates", "azimuth",
      "canfindhome", "canmoveaxis", "canpark", "canpulseguide", "cansetdeclinationrate", "cansetguiderates",
      "cansetpark", "cansetpierside", "cansetrightascensionrate", "cansettracking", "canslew", "canslewaltaz",
      "canslewaltazasync", "canslewasync", "cansync", "cansyncaltaz", "canunpark", "declination", "declinationrate",
      "destinationsideofpier", "doesrefraction", "equatorialsystem", "focallength", "guideratedeclination",
      "guideraterightascension", "ispulseguiding", "rightascension", "rightascensionrate", "sideofpier",
      "siderealtime", "siteelevation", "sitelatitude", "sitelongitude", "slewing", "slewsettletime",
      "targetdeclination", "targetrightascension", "tracking", "trackingrate", "trackingrates", "utcdate",
      // common
      "connected", "connecting", "devicestate", "description", "driverinfo", "driverversion", "interfaceversion",
      "name", "supportedactions"};
  const char* const puts[] = {
      "declinationrate", "doesrefraction", "guideratedeclination", "guideraterightascension", "rightascensionrate",
      "sideofpier", "siteelevation", "sitelatitude", "sitelongitude", "slewsettletime", "targetdeclination",
      "targetrightascension", "tracking", "trackingrate", "utcdate",
      "abortslew", "findhome", "moveaxis", "park", "pulseguide", "setpark", "slewtoaltaz", "slewtoaltazasync",
      "slewtocoordinates", "slewtocoordinatesasync", "slewtotarget", "slewtotargetasync", "synctoaltaz",
      "synctocoordinates", "synctotarget", "unpark",
      // common
      "action", "commandblind", "commandbool", "commandstring", "connected", "connect", "disconnect"};
  // 58 GET and 38 PUT members; the same total is expected below as the number of different
  // transaction numbers.
  EXPECT_EQ(std::size(gets) + std::size(puts), 96u);
  std::set<std::uint32_t> transactions;
  for (const char* member : gets) {
    const auto r = Get(member);
    // Members that need parameters are called without them, so 400 also proves that the route
    // exists; 404 or 405 would not.
    EXPECT_TRUE(r.status == 200 || r.status == 400) << member << " " << r.status;
    EXPECT_TRUE(r.body.is_object()) << member;
    // A reply lacking the number counts as 0, so two of those, or any repeated number, would leave
    // the set smaller than 96.
    transactions.insert(r.body.value("ServerTransactionID", 0u));
  }
  for (const char* member : puts) {
    const auto r = Put(member);
    EXPECT_TRUE(r.status == 200 || r.status == 400) << member << " " << r.status;
    transactions.insert(r.body.value("ServerTransactionID", 0u));
  }
  EXPECT_EQ(transactions.size(), 96u);
  EXPECT_EQ(Get("park").status, 405);
  EXPECT_EQ(Put("altitude").status, 405);
  EXPECT_EQ(Get("nosuchmember").status, 404);
}

TEST_F(Routes, ParametersAndConstantAnswers) {
  StartServer();
  for (const char* axis : {"0", "1", "7", "-1"})
    EXPECT_EQ(Get(std::string("canmoveaxis?Axis=") + axis).Value(), true) << axis;
  EXPECT_EQ(Get("canmoveaxis?Axis=2").Value(), false);
  EXPECT_EQ(Get("canmoveaxis").status, 400);
  // With both parameters absent the reply must name RightAscension; supplying that one alone still
  // gives 400.
  const auto both = Get("destinationsideofpier");
  EXPECT_EQ(both.status, 400);
  EXPECT_NE(both.text.find("RightAscension"), std::string::npos) << both.text;
  EXPECT_EQ(Get("destinationsideofpier?RightAscension=1").status, 400);
  EXPECT_EQ(Put("declinationrate").status, 400);
  EXPECT_EQ(Get("name").Value(), Get("description").Value());
  EXPECT_EQ(Get("name").Value(), alpaca::TelescopeDeviceProfile().Name);
  EXPECT_EQ(Get("driverinfo").Value(), std::string(alpaca::TelescopeDeviceProfile().Name) + " Driver V10.00");
  EXPECT_EQ(Get("driverversion").Value(), "10.00");
  EXPECT_EQ(Get("interfaceversion").Value(), 4);
  EXPECT_EQ(Get("connecting").Value(), false);
  Fundamentals::SetSetting("MountDeltaSiderealTime", "");
  // The capability answers below are read with this at "0", so they must not depend on it.
  Fundamentals::SetSetting("AstrovaneReady", "0");
  EXPECT_EQ(Get("siderealtime").Value(), 0.0);
  for (const char* member : {"canpark", "cansetpark", "cansettracking", "canslew", "canslewaltaz",
                             "canslewaltazasync", "canslewasync", "cansync", "canunpark"})
    EXPECT_EQ(Get(member).Value(), true) << member;
  EXPECT_EQ(Get("cansetdeclinationrate").Value(), false);
  EXPECT_EQ(Get("cansetrightascensionrate").Value(), false);
}

TEST_F(Routes, SideOfPierWritesItsLogEntryBeforeReadingTheValue) {
  // The sink may run on a server thread while the test thread owns the vector, so both sides take
  // this lock.
  std::mutex mutex;
  std::vector<alpaca::AlpacaLogEntry> entries;
  alpaca::SetAlpacaLogSink([&](const alpaca::AlpacaLogEntry& entry) {
    std::lock_guard lock(mutex);
    if (entry.Category == "TelescopeEndpoints") entries.push_back(entry);
  });
  StartServer();
  EXPECT_EQ(Put("sideofpier", {{"ClientID", "7"}, {"ClientTransactionID", "12"}}).status, 400);
  EXPECT_EQ(Put("sideofpier", {{"SideOfPier", "abc"}}).status, 400);
  EXPECT_EQ(Put("sideofpier", {{"SideOfPier", "1\n2"}}).status, 400);
  // The sink refers to local variables, so it is removed before they go out of scope.
  alpaca::SetAlpacaLogSink({});
  std::lock_guard lock(mutex);
  // An assertion that stops the test, because the entries are indexed below. All three requests
  // were refused with 400, yet each must have left its entry.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].EventId, 1);
  EXPECT_EQ(entries[0].EventName, "SideOfPierPutReceived");
  EXPECT_EQ(entries[0].Level, alpaca::AlpacaLogLevel::Information);
  EXPECT_EQ(entries[0].Message,
            "PUT SideOfPier request received. ClientID=7, ClientTransactionID=12, RawSideOfPier='<missing>'.");
  EXPECT_EQ(entries[1].Message,
            "PUT SideOfPier request received. ClientID=0, ClientTransactionID=0, RawSideOfPier='abc'.");
  // A line break in the submitted value must not reach the message, so one request cannot look
  // like two log lines.
  EXPECT_EQ(entries[2].Message.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace astrovane::testing
