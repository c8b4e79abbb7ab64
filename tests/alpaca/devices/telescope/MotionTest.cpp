/*
 * Drives the motion requests of the telescope device against a simulated mount: moving an axis,
 * parking, storing the park position, finding home and pulse guiding. Most tests fill a table of
 * requests with the expected error, value and mount commands, and run it row by row. Rows are not
 * independent, since a move or a park changes what later rows should see. Replies of the simulated
 * mount are overridden to produce refusals, and settings are written directly to pose as another
 * kind of mount.
 */
#include <future>

#include "tests/alpaca/devices/telescope/TelescopeTestSupport.h"

namespace astrovane::testing {
namespace {

using Motion = TelescopeTest;

TEST_F(Motion, MoveAxisPicksTheSpeedAndDirectionAndRestoresTracking) {
  StartAll();
  ASSERT_EQ(Key("MountTracking"), "1");
  // Rates are degrees per second, and rate * 240 is the multiple of sidereal speed that picks the
  // :SRn# command: 0.5333 * 240 = 128 is the sixth speed. A value between two speeds is refused
  // and not rounded, as with 0.0125 * 240 = 3, which lies between 2 and 8. The sign picks the
  // direction, and a rate as tiny as 0.0000001 counts as a stop.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "0.004166666666666667"}}, 0, "", {":SR1#", ":mw#"}},
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "-0.004166666666666667"}}, 0, "", {":SR1#", ":me#"}},
      {"PUT", "moveaxis", {{"Axis", "1"}, {"Rate", "2.1333333333333333"}}, 0, "", {":SR8#", ":ms#"}},
      {"PUT", "moveaxis", {{"Axis", "1"}, {"Rate", "-0.5333333333333333"}}, 0, "", {":SR6#", ":mn#"}},
      // The axis maximum of this model (1440 times sidereal) is the ninth speed.
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "6"}}, 0, "", {":SR9#", ":mw#"}},
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "6.1"}}, 1025, "Invalid value has been set in MoveAxis", {}},
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "0.0125"}}, 1025, "Invalid value has been set in MoveAxis", {}},
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "0.001"}}, 1025, "Invalid value has been set in MoveAxis", {}},
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "NaN"}}, 1025, "Invalid value has been set in MoveAxis", {}},
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "1e300"}}, 1280, "Arithmetic operation resulted in an overflow.",
       {}},
      {"PUT", "moveaxis", {{"Axis", "2"}, {"Rate", "0"}}, 1024, "MoveAxis is not supported by this mount.", {}},
      {"PUT", "moveaxis", {{"Axis", "3"}, {"Rate", "0"}}, 0, "", {}},
      {"PUT", "moveaxis", {{"Axis", "3"}, {"Rate", "1"}}, 1025, "Invalid value has been set in MoveAxis", {}},
      // The axes were moved while tracking: each stop switches tracking on again, once.
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "0"}}, 0, "", {":qR#", ":ST1#"}},
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "0.0000001"}}, 0, "", {":qR#"}},
      {"PUT", "moveaxis", {{"Axis", "1"}, {"Rate", "0"}}, 0, "", {":qD#", ":ST1#"}},
  };
  RunCases(cases);

  // A refused speed still marks the axis when tracking was on.
  ASSERT_EQ(Put("moveaxis", {{"Axis", "1"}, {"Rate", "0.0125"}}).ErrorNumber(), 1025);
  EXPECT_EQ(Put("moveaxis", {{"Axis", "1"}, {"Rate", "0"}}).ErrorNumber(), 0);
  EXPECT_EQ(Commands(2), (std::vector<std::string>{":qD#", ":ST1#"}));

  // 0.008333 * 240 = 2 selects the second speed. Once the mount refuses that selection, no
  // direction command may follow, so the axis is not started at a speed left from an earlier move.
  ChangeMount([](sim::MountState& s) { s.replyOverrides[":SR2#"] = "0"; });
  const std::vector<TelescopeCase> refused = {
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "0.008333333333333333"}}, 1035, "MoveAxis failed.", {":SR2#"}},
  };
  RunCases(refused);
}

TEST_F(Motion, MoveAxisPredictsTheSlewingAxes) {
  StartAll();
  ASSERT_EQ(Put("moveaxis", {{"Axis", "1"}, {"Rate", "0.004166666666666667"}}).ErrorNumber(), 0);
  // The first digit stands for axis 0 and the second for axis 1. The key is read straight after
  // the reply without waiting, so the request itself must have written it.
  EXPECT_EQ(Key("MountSlewing"), "01");
  EXPECT_TRUE(Get("slewing").Value().get<bool>());
  ASSERT_EQ(Put("moveaxis", {{"Axis", "0"}, {"Rate", "0.004166666666666667"}}).ErrorNumber(), 0);
  EXPECT_EQ(Key("MountSlewing"), "11");
  ASSERT_EQ(Put("moveaxis", {{"Axis", "0"}, {"Rate", "0"}}).ErrorNumber(), 0);
  EXPECT_EQ(Key("MountSlewing"), "01");
  ASSERT_EQ(Put("abortslew").ErrorNumber(), 0);
  EXPECT_EQ(Key("MountSlewing"), "00");
}

TEST_F(Motion, ParkWaitsForTheMountAndUnparkReturnsAtOnce) {
  StartAll();
  ChangeMount([](sim::MountState& s) { s.slewDurationMs = 500; });
  auto first = std::async(std::launch::async, [&] { return server_->Put(Path("park"), {}); });
  // The second park must arrive while the first is still running. Without this wait it could
  // overtake the first one and be the request that succeeds.
  ASSERT_TRUE(WaitUntil([&] { return Key("MountSlewing") == "11"; }));
  const auto second = Put("park");
  EXPECT_EQ(second.ErrorNumber(), 1035);
  EXPECT_EQ(second.ErrorMessage(), "Park failed.");
  EXPECT_EQ(first.get().ErrorNumber(), 0);
  EXPECT_TRUE(Get("atpark").Value().get<bool>());
  // Two park requests were made but one command went out: the refused one never reached the mount.
  EXPECT_EQ(Commands(1), std::vector<std::string>{":MP1#"});

  const std::vector<TelescopeCase> cases = {
      // Parking a parked mount sends the command again and returns once AtPark reads true.
      {"PUT", "park", {}, 0, "", {":MP1#"}},
      {"PUT", "moveaxis", {{"Axis", "0"}, {"Rate", "0"}}, 1032, "Cannot MoveAxis after parked!", {}},
      {"PUT", "pulseguide", {{"Direction", "0"}, {"Duration", "10"}}, 1032, "Cannot PulseGuide after parked!", {}},
      {"PUT", "findhome", {}, 1032, "Cannot FindHome after parked!", {}},
      {"PUT", "unpark", {}, 0, "", {":MP0#"}},
      {"GET", "atpark", {}, 0, "false", {}},
  };
  RunCases(cases);

  ChangeMount([](sim::MountState& s) {
    s.parkAccepted = false;
    s.replyOverrides[":MP0#"] = "0";
  });
  const std::vector<TelescopeCase> refused = {
      {"PUT", "park", {}, 1035, "Park failed.", {":MP1#"}},
      {"PUT", "unpark", {}, 1035, "Unpark failed.", {":MP0#"}},
  };
  RunCases(refused);
}

TEST_F(Motion, SetParkStoresTheCurrentPositionWithinItsLimits) {
  StartAll();
  // A stopped mount reports its altitude and azimuth itself.
  ChangeMount([](sim::MountState& s) {
    s.tracking = false;
    s.systemStatus = 0;
    s.altitude = 0;
    s.azimuth = 0;
  });
  // SetPark works from the stored position, so the poll must have copied the new values into the
  // keys before the request is made.
  ASSERT_TRUE(WaitUntil([] { return Key("MountAltitude") == "0" && Key("MountAzimuth") == "0"; }));
  // Angles go out in hundredths of an arcsecond, 360000 to the degree. A position of exactly 0 is
  // raised to 0.01 degrees, which is 3600.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "setpark", {}, 0, "", {":SPA000003600#", ":SPH00003600#"}},
  };
  RunCases(cases);
  ChangeMount([](sim::MountState& s) {
    s.altitude = 32400000;
    s.azimuth = 129599000;
  });
  // One poll writes the altitude before the azimuth: wait for both.
  ASSERT_TRUE(WaitUntil([] { return Key("MountAltitude") == "90" && Key("MountAzimuth").rfind("359.99", 0) == 0; }));
  // The upper ends are limited in the same way: altitude 90 goes out as 89.99 * 360000 = 32396400,
  // and azimuth 359.997 as 359.99 * 360000 = 129596400. An altitude of -1, tried further down, is
  // refused and not raised to the limit.
  const std::vector<TelescopeCase> high = {
      {"PUT", "setpark", {}, 0, "", {":SPA129596400#", ":SPH32396400#"}},
  };
  RunCases(high);
  ChangeMount([](sim::MountState& s) { s.altitude = -360000; });
  ASSERT_TRUE(WaitUntil([] { return Key("MountAltitude") == "-1"; }));
  const std::vector<TelescopeCase> below = {
      {"PUT", "setpark", {}, 1025, "Invalid value has been set in SetPark", {}},
  };
  RunCases(below);
}

TEST_F(Motion, FindHomeWaitsForTheHomePositionOnMountsThatHaveOne) {
  StartAll();
  const std::vector<TelescopeCase> none = {
      {"GET", "canfindhome", {}, 0, "false", {}},
      {"PUT", "findhome", {}, 1024, "FindHome is not supported by this mount.", {}},
      {"GET", "athome", {}, 0, "false", {}},
  };
  RunCases(none);
  // The model table is the relay's; here the key says the mount can search its zero position.
  Fundamentals::SetSetting("MountASCOMCanSearchZero", "1");
  // AtHome is read right after the reply with no wait in between, so FindHome may answer only once
  // the home position has been reached.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "findhome", {}, 0, "", {":MSH#"}},
      {"GET", "athome", {}, 0, "true", {}},
  };
  RunCases(cases);
}

TEST_F(Motion, AxisRatesListTheNineSpeeds) {
  StartAll();
  Fundamentals::SetSetting("Mount6thSpeed", "160");
  Fundamentals::SetSetting("MountPrimaryAxisMaximumSpeed", "fast");
  const auto rates = Get("axisrates?Axis=0");
  ASSERT_EQ(rates.Value().size(), 9u) << rates.text;
  // Multiples of sidereal speed, divided by 240 to give degrees per second. The sixth follows the
  // setting written above, and the ninth is 2400 (10 degrees per second) because "fast" is not a
  // number. The secondary axis keeps its own maximum of 1440, or 6 degrees per second.
  const double expected[] = {1, 2, 8, 16, 64, 160, 256, 512, 2400};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_DOUBLE_EQ(rates.Value()[i]["Minimum"].get<double>(), expected[i] / 240.0);
    EXPECT_DOUBLE_EQ(rates.Value()[i]["Maximum"].get<double>(), expected[i] / 240.0);
  }
  EXPECT_DOUBLE_EQ(Get("axisrates?Axis=1").Value()[8]["Maximum"].get<double>(), 1440 / 240.0);
  // An axis number without rates gives an empty list, while a missing Axis parameter is a bad
  // request.
  EXPECT_EQ(Get("axisrates?Axis=2").Value().dump(), "[]");
  EXPECT_EQ(Get("axisrates?Axis=-1").Value().dump(), "[]");
  EXPECT_EQ(Get("axisrates").status, 400);
  EXPECT_EQ(Commands(), std::vector<std::string>{});
}

TEST_F(Motion, PulseGuideHandsThePulseToTheRelay) {
  StartAll();
  // The pulses are still running at the end however slowly the requests went.
  FrozenProgramClock frozen;
  // Tracking has to be off first, or the zero-length pulse below would have nothing to switch on.
  ASSERT_EQ(Put("tracking", {{"Tracking", "false"}}).ErrorNumber(), 0);
  EXPECT_EQ(Commands(1), std::vector<std::string>{":ST0#"});
  // The direction picks the letter after :Z, and the duration fills five digits, so 250000 ms is
  // cut to 99999. Direction 4 is accepted but sends nothing.
  const std::vector<TelescopeCase> cases = {
      // A pulse of no length only switches tracking on.
      {"PUT", "pulseguide", {{"Direction", "0"}, {"Duration", "0"}}, 0, "", {":ST1#"}},
      {"PUT", "pulseguide", {{"Direction", "2"}, {"Duration", "250000"}}, 0, "", {":ZS99999#"}},
      {"PUT", "pulseguide", {{"Direction", "3"}, {"Duration", "500"}}, 0, "", {":ZQ00500#"}},
      {"PUT", "pulseguide", {{"Direction", "1"}, {"Duration", "300"}}, 0, "", {":ZC00300#"}},
      {"PUT", "pulseguide", {{"Direction", "0"}, {"Duration", "40"}}, 0, "", {":ZE00040#"}},
      {"PUT", "pulseguide", {{"Direction", "4"}, {"Duration", "100"}}, 0, "", {}},
      {"PUT", "pulseguide", {{"Direction", "0"}}, 400, "", {}},
  };
  for (const auto& c : cases) {
    const auto r = Send(c.verb, c.member, c.form);
    // In this table 400 stands for the HTTP status and not for a device error, so such a row is
    // checked by status alone and skips the body and command checks.
    if (c.errorNumber == 400) {
      EXPECT_EQ(r.status, 400);
      continue;
    }
    EXPECT_EQ(r.ErrorNumber(), 0) << r.text;
    EXPECT_EQ(Commands(c.commands.size()), c.commands) << c.form.begin()->second;
  }
  EXPECT_TRUE(Get("ispulseguiding").Value().get<bool>());
  // The pulses above are still running, yet both members are now refused: the mount type is looked
  // at before any pulse state.
  Fundamentals::SetSetting("MountASCOMMountType", "1");
  const std::vector<TelescopeCase> altAz = {
      {"PUT", "pulseguide", {{"Direction", "0"}, {"Duration", "10"}}, 1024, "PulseGuide failed.", {}},
      {"GET", "ispulseguiding", {}, 1024, "IsPulseGuiding is not supported by this mount.", {}},
  };
  RunCases(altAz);
}

}  // namespace
}  // namespace astrovane::testing
