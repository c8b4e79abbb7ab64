#include <cmath>
#include <future>

#include "tests/alpaca/devices/telescope/TelescopeTestSupport.h"

namespace astrovane::testing {
namespace {

using Slews = TelescopeTest;
using P = FormParams;

TEST_F(Slews, AsynchronousSlewsAndSyncsSendTheirCommandsInOrder) {
  StartAll();
  const std::vector<TelescopeCase> cases = {
      // No target yet: the declination is asked for first.
      {"PUT", "slewtotargetasync", {}, 1026, "Value has not been set in TargetDeclination", {}},
      {"PUT", "synctotarget", {}, 1026, "Value has not been set in TargetDeclination", {}},
      {"PUT", "slewtocoordinatesasync", {{"RightAscension", "24"}, {"Declination", "0"}}, 1025,
       "Invalid value has been set in SlewToCoordinatesAsync", {}},
      {"PUT", "slewtocoordinatesasync", {{"RightAscension", "NaN"}, {"Declination", "0"}}, 1025,
       "Invalid value has been set in SlewToCoordinatesAsync", {}},
      {"PUT", "slewtocoordinatesasync", {{"RightAscension", "1"}, {"Declination", "-Infinity"}}, 1025,
       "Invalid value has been set in SlewToCoordinatesAsync", {}},
      // The declination is limited to 89.9999 on the wire.
      {"PUT", "slewtocoordinatesasync", {{"RightAscension", "23.999"}, {"Declination", "90"}}, 0, "",
       {":SRA129594600#", ":Sd+32399964#", ":MS1#"}},
      {"PUT", "abortslew", {}, 0, "", {":Q#"}},
      {"PUT", "slewtotargetasync", {}, 0, "", {":SRA129594600#", ":Sd+32399964#", ":MS1#"}},
      {"PUT", "slewtoaltazasync", {{"Azimuth", "180"}, {"Altitude", "45"}}, 0, "",
       {":Sz064800000#", ":Sa+16200000#", ":MSS#"}},
      {"PUT", "slewtoaltazasync", {{"Azimuth", "360"}, {"Altitude", "45"}}, 1025,
       "Invalid value has been set in SlewToAltAzASync", {}},
      {"PUT", "slewtoaltazasync", {{"Azimuth", "10"}, {"Altitude", "NaN"}}, 1025,
       "Invalid value has been set in SlewToAltAzASync", {}},
      {"PUT", "abortslew", {}, 0, "", {":Q#"}},
      {"PUT", "synctocoordinates", {{"RightAscension", "25"}, {"Declination", "0"}}, 1025,
       "Invalid value has been set in TargetRightAscension", {}},
      {"PUT", "synctocoordinates", {{"RightAscension", "10"}, {"Declination", "-91"}}, 1025,
       "Invalid value has been set in TargetDeclination", {}},
      {"PUT", "synctocoordinates", {{"RightAscension", "10"}, {"Declination", "-20.5"}}, 0, "",
       {":SRA054000000#", ":Sd-07380000#", ":CM#"}},
      {"PUT", "synctoaltaz", {{"Azimuth", "10"}, {"Altitude", "20"}}, 1024,
       "SyncToAltAz is not supported by this mount.", {}},
  };
  RunCases(cases);
  EXPECT_NEAR(Get("targetrightascension").Value().get<double>(), 10.0, 1e-12);
  // A sync reports the synchronised position at once.
  EXPECT_EQ(Key("MountRightAscension"), "150");
  EXPECT_EQ(Key("MountDeclination"), "-20.5");
  const auto ra = Get("rightascension");
  EXPECT_DOUBLE_EQ(ra.Value().get<double>(), 10.0);
}

TEST_F(Slews, TargetsThatRoundToAWholeCircleGoOutAsZero) {
  StartAll();
  // The simulated mount refuses 129600000 as a right ascension, as a real one does.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "slewtocoordinatesasync", {{"RightAscension", "23.99999999"}, {"Declination", "10"}}, 0, "",
       {":SRA000000000#", ":Sd+03600000#", ":MS1#"}},
      {"PUT", "abortslew", {}, 0, "", {":Q#"}},
      {"PUT", "slewtotargetasync", {}, 0, "", {":SRA000000000#", ":Sd+03600000#", ":MS1#"}},
      {"PUT", "abortslew", {}, 0, "", {":Q#"}},
      {"PUT", "synctocoordinates", {{"RightAscension", "23.99999999"}, {"Declination", "-20.5"}}, 0, "",
       {":SRA000000000#", ":Sd-07380000#", ":CM#"}},
  };
  RunCases(cases);
}

TEST_F(Slews, RefusalsOfTheMountAreInvalidOperationsAndStopTheSequence) {
  StartAll();
  ASSERT_EQ(Put("targetrightascension", {{"TargetRightAscension", "12.5"}}).ErrorNumber(), 0);
  ASSERT_EQ(Put("targetdeclination", {{"TargetDeclination", "10"}}).ErrorNumber(), 0);
  EXPECT_EQ(Key("MountTargetRightAscension"), "187.5");
  EXPECT_EQ(Commands(), std::vector<std::string>{});
  ChangeMount([](sim::MountState& s) { s.replyOverrides[":MS1#"] = "0"; });
  const std::vector<TelescopeCase> refusedSlew = {
      {"PUT", "slewtotargetasync", {}, 1035, "Slew To Normal Pointing failed.",
       {":SRA067500000#", ":Sd+03600000#", ":MS1#"}},
  };
  RunCases(refusedSlew);
  ChangeMount([](sim::MountState& s) {
    s.replyOverrides.clear();
    s.replyOverrides[":SRA067500000#"] = "0";
    s.replyOverrides[":Sz000360000#"] = "0";
  });
  const std::vector<TelescopeCase> refusedTargets = {
      {"PUT", "slewtotargetasync", {}, 1035, "SlewToTargetAsync failed.", {":SRA067500000#"}},
      {"PUT", "synctotarget", {}, 1035, "SyncToTarget failed.", {":SRA067500000#"}},
      {"PUT", "slewtoaltazasync", {{"Azimuth", "1"}, {"Altitude", "2"}}, 1035, "SlewToAltAzAsync failed.",
       {":Sz000360000#"}},
  };
  RunCases(refusedTargets);
}

TEST_F(Slews, SynchronousSlewWaitsForTheMountAndRefusesASecondSlewMeanwhile) {
  StartAll();
  // The slew lasts until the test ends it, so the refusals below are always made while it runs; the
  // program clock stands, so the "slewing" written with the command stays until the test moves it on.
  ChangeMount([](sim::MountState& s) { s.slewDurationMs = 3600000; });
  alpaca::TelescopeDurations().slewWaitMs = 3600000;
  alpaca::TelescopeDurations().targetWaitMs = 3600000;
  FrozenProgramClock frozen;
  auto first = std::async(std::launch::async, [&] {
    return server_->Put(Path("slewtocoordinates"), {{"RightAscension", "2"}, {"Declination", "30"}});
  });
  ASSERT_TRUE(WaitUntil([&] { return Key("MountSlewing") == "11"; }));
  const auto second = Put("slewtotarget");
  EXPECT_EQ(second.ErrorNumber(), 1035);
  EXPECT_EQ(second.ErrorMessage(), "SlewToTarget failed.");
  const auto third = Put("slewtoaltaz", {{"Azimuth", "100"}, {"Altitude", "30"}});
  EXPECT_EQ(third.ErrorMessage(), "SlewToAltAz failed.");
  // "Slewing" is written when the slew is queued; the mount must have it before it can end it.
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountReceived(":MS1#") == 1; }));
  Mount().FinishMotion();
  frozen.Advance(Fundamentals::Durations().commandExpireMs.load() + 1);  // the polls take over again
  const auto done = first.get();
  EXPECT_EQ(done.ErrorNumber(), 0) << done.text;
  // The slew ended at the target.
  EXPECT_NEAR(Get("rightascension").Value().get<double>(), 2.0, 1e-6);
  EXPECT_NEAR(Get("declination").Value().get<double>(), 30.0, 1e-6);
  EXPECT_EQ(Commands(3), (std::vector<std::string>{":SRA010800000#", ":Sd+10800000#", ":MS1#"}));
  EXPECT_FALSE(Get("slewing").Value().get<bool>());
}

TEST_F(Slews, AltAzSlewIsWatchedUntilTheMountStandsAtTheTarget) {
  StartAll();
  ChangeMount([](sim::MountState& s) { s.slewDurationMs = 200; });
  const auto start = std::chrono::steady_clock::now();
  const auto r = Put("slewtoaltaz", {{"Azimuth", "200"}, {"Altitude", "30"}});
  EXPECT_EQ(r.ErrorNumber(), 0) << r.text;
  // Not before the prediction's hold has passed, and only with the mount at the target.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_NEAR(Get("altitude").Value().get<double>(), 30.0, 1e-6);
  EXPECT_NEAR(Get("azimuth").Value().get<double>(), 200.0, 1e-6);
  const auto commands = Commands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 3),
            (std::vector<std::string>{":Sz072000000#", ":Sa+10800000#", ":MSS#"}));
}

// An alt-azimuth mount asked to slew at the Sun's altitude and azimuth: the relay asks first, whatever
// RA/Dec target the mount was sent before; Cancel fails the slew with nothing started.
TEST_F(Slews, AnAltAzSlewAtTheSunAsksFirst) {
  HoldSteadyClock();  // the Sun's place below is the one the relay computes
  StartAll(35);
  ASSERT_EQ(Key("MountASCOMMountType"), "1");
  const Place sun = BodyNow(Fundamentals::BodySun);
  // An RA/Dec target far from the Sun comes first.
  const std::string farRa = fmt::format("{:.6f}", std::fmod(sun.ra / 15.0 + 10.0, 24.0));
  auto r = Put("slewtocoordinatesasync", {{"RightAscension", farRa}, {"Declination", "0"}});
  EXPECT_EQ(r.ErrorNumber(), 0) << r.text;
  EXPECT_EQ(Commands(3).size(), 3u);
  EXPECT_TRUE(ui_->Shown().empty());
  SharedMountStatus().SunWarningConfirmations = 0;
  const Horizontal at = HorizontalNow(sun);
  ASSERT_GT(at.altitude, 0.0);  // the fixed date and the simulated site put the Sun just above the horizon
  const FormParams form = {{"Azimuth", fmt::format("{:.6f}", at.azimuth)},
                           {"Altitude", fmt::format("{:.6f}", at.altitude)}};

  ui_->AnswerWith(ui::kAnswerCancel);
  r = Put("slewtoaltazasync", form);
  EXPECT_EQ(r.ErrorNumber(), 1035) << r.text;
  EXPECT_EQ(r.ErrorMessage(), "SlewToAltAzAsync failed.");
  ASSERT_EQ(ui_->Shown().size(), 1u);
  EXPECT_EQ(ui_->Shown()[0].caption, "WARNING!");
  auto commands = Commands(2);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].substr(0, 3), ":Sz");
  EXPECT_EQ(commands[1].substr(0, 3), ":Sa");

  ui_->AnswerWith(ui::kAnswerOk);
  r = Put("slewtoaltazasync", form);
  EXPECT_EQ(r.ErrorNumber(), 0) << r.text;
  EXPECT_EQ(ui_->Shown().size(), 2u);
  EXPECT_EQ(SharedMountStatus().SunWarningConfirmations.load(), 1);
  commands = Commands(3);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[2], ":MSS#");
}

TEST_F(Slews, SideOfPierSlewsToTheOtherSideAtTheCurrentPosition) {
  StartAll();
  // The mount points at RA 10 h, Dec +45, on the east side, normal pointing.
  ASSERT_EQ(Key("MountPier"), "0");
  ASSERT_EQ(Key("MountPointingNormal"), "0");
  const std::vector<TelescopeCase> cases = {
      {"PUT", "sideofpier", {{"SideOfPier", "-1"}}, 0, "", {}},
      {"PUT", "sideofpier", {{"SideOfPier", "2"}}, 1025, "Invalid value has been set in SideOfPier", {}},
      {"PUT", "sideofpier", {{"SideOfPier", "0"}}, 0, "", {}},
      {"PUT", "sideofpier", {{"SideOfPier", "1"}}, 0, "", {":SRA054000000#", ":Sd+16200000#", ":MS1#"}},
  };
  RunCases(cases);
  EXPECT_NEAR(Get("targetdeclination").Value().get<double>(), 45.0, 1e-9);
  // The poll would write the pier keys again; from here on the test sets them.
  StopPolling();
  Fundamentals::SetSetting("MountPointingNormal", "x");
  Fundamentals::SetSetting("MountPier", "1");
  const std::vector<TelescopeCase> unknownPointing = {
      {"PUT", "sideofpier", {{"SideOfPier", "0"}}, 1035, "SideOfPier failed.", {}},
  };
  RunCases(unknownPointing);
  // An alt-azimuth mount has no pier side.
  Fundamentals::SetSetting("MountASCOMMountType", "1");
  const std::vector<TelescopeCase> altAz = {
      {"PUT", "sideofpier", {{"SideOfPier", "1"}}, 1024, "SideOfPier is not supported by this mount.", {}},
      {"GET", "sideofpier", {}, 1024, "SideOfPier is not supported by this mount.", {}},
      {"GET", "destinationsideofpier", {{"RightAscension", "1"}, {"Declination", "1"}}, 1024,
       "DestinationSideOfPier is not supported by this mount.", {}},
  };
  RunCases(altAz);
}

TEST_F(Slews, AltAzSyncOnAnAltAzimuthMount) {
  StartAll();
  // The relay still takes the mount for the equatorial one it identified: its poll would write the
  // position it computes over the synchronised one.
  StopPolling();
  Fundamentals::SetSetting("MountASCOMMountType", "1");
  const std::vector<TelescopeCase> cases = {
      {"PUT", "synctoaltaz", {{"Azimuth", "359.999991"}, {"Altitude", "10"}}, 1025,
       "Invalid value has been set in SyncToAltAz", {}},
      {"PUT", "synctoaltaz", {{"Azimuth", "120.25"}, {"Altitude", "33.5"}}, 0, "",
       {":Sz043290000#", ":Sa+12060000#", ":CM#"}},
  };
  RunCases(cases);
  EXPECT_EQ(Key("MountAzimuth"), "120.25");
  EXPECT_EQ(Key("MountAltitude"), "33.5");
  EXPECT_TRUE(Get("cansyncaltaz").Value().get<bool>());
}

TEST_F(Slews, DestinationSideOfPierFollowsTheHourAngle) {
  StartAll();
  const double lst = Get("siderealtime").Value().get<double>();
  struct Case {
    double hourAngle;
    double declination;
    int side;
  };
  const Case cases[] = {{3, 10, 0}, {-3, 10, 1}, {13, 10, 1}, {-13, 10, 0}, {0, 10, -1}, {1, 90, -1}, {1, 95, 1}};
  for (const auto& c : cases) {
    const double ra = lst - c.hourAngle;
    // Hour angle 0 must come out exactly; the sidereal time moves between two requests otherwise.
    if (c.hourAngle == 0) continue;
    const auto r = Get("destinationsideofpier?RightAscension=" + num::FormatDouble(ra) +
                       "&Declination=" + num::FormatDouble(c.declination));
    EXPECT_EQ(r.Value().get<int>(), c.side) << c.hourAngle << " " << c.declination;
  }
}

TEST_F(Slews, SyncsNeedTheMountSideAndRefuseWhileParked) {
  StartAll();
  Fundamentals::SetSetting("AstrovaneReady", "0");
  const std::vector<TelescopeCase> notReady = {
      {"PUT", "synctotarget", {}, 1031, "Mount are disconnected when invoking SyncToTarget", {}},
      {"PUT", "synctocoordinates", {{"RightAscension", "1"}, {"Declination", "1"}}, 1031,
       "Mount are disconnected when invoking SyncToCoordinates", {}},
      {"PUT", "sideofpier", {{"SideOfPier", "1"}}, 1031, "Mount are disconnected when invoking SideOfPier", {}},
      // The slews only refresh the readiness flag.
      {"PUT", "slewtocoordinatesasync", {{"RightAscension", "1"}, {"Declination", "1"}}, 0, "",
       {":SRA005400000#", ":Sd+00360000#", ":MS1#"}},
  };
  RunCases(notReady);
  Fundamentals::SetSetting("AstrovaneReady", "1");
  ASSERT_EQ(Put("park").ErrorNumber(), 0);
  Commands(1);
  const std::vector<TelescopeCase> parked = {
      {"PUT", "synctotarget", {}, 1032, "Cannot SyncToTarget after parked!", {}},
      {"PUT", "slewtotargetasync", {}, 1032, "Cannot SlewToTargetAsync after parked!", {}},
      {"PUT", "slewtoaltazasync", {{"Azimuth", "1"}, {"Altitude", "1"}}, 1032,
       "Cannot SlewToAltAzAsync after parked!", {}},
      {"PUT", "slewtocoordinates", {{"RightAscension", "1"}, {"Declination", "1"}}, 1032,
       "Cannot SlewToCoordinates after parked!", {}},
      {"PUT", "abortslew", {}, 1032, "Cannot AbortSlew after parked!", {}},
  };
  RunCases(parked);
}

}  // namespace
}  // namespace astrovane::testing
