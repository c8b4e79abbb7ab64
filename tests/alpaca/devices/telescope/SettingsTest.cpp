/*
 * Checks the properties a client can write: tracking, site, clock, guide rates, targets and a few
 * constants. The tests compare three places that have to agree, namely the reply, the commands the
 * simulated mount received and the stored keys. A background poll also writes those keys, so tests
 * that depend on a predicted value freeze the clock or set an expiry time to keep the poll from
 * replacing it. Refusals are forced by overriding single mount replies, which shows that a failed
 * write leaves the stored site and guide rates as they were.
 */
#include <cmath>
#include <future>

#include "alpaca/wire/AlpacaDateTime.h"
#include "tests/alpaca/devices/telescope/TelescopeTestSupport.h"

namespace astrovane::testing {
namespace {

using Settings = TelescopeTest;

TEST_F(Settings, TrackingIsPredictedAtOnceAndThePollTakesOverAfterTheExpiry) {
  StartAll();
  ASSERT_TRUE(Get("tracking").Value().get<bool>());
  // A prediction lasts until the test moves the clock past it.
  FrozenProgramClock clock;
  // The mount refuses: the prediction still stands until its time has passed.
  ChangeMount([](sim::MountState& s) { s.replyOverrides[":ST0#"] = "0"; });
  // Taken before the request so that it is a lower bound: the expiry must lie at least 400 ms
  // after it.
  const auto before = CurrentJulianMilliseconds();
  const std::vector<TelescopeCase> refused = {
      {"PUT", "tracking", {{"Tracking", "false"}}, 1035, "Tracking failed.", {":ST0#"}},
      {"GET", "tracking", {}, 0, "false", {}},
  };
  RunCases(refused);
  const auto expire = num::ParseInt64(Key("MountTrackingCommandExpireTime"));
  ASSERT_TRUE(expire);
  EXPECT_GE(*expire, before + 400);
  EXPECT_FALSE(Get("tracking").Value().get<bool>());
  // Moves the clock by what is left of the prediction plus 1 ms, for example 401 ms when 400
  // remain, so that it stands just past the expiry.
  clock.Advance(*expire - CurrentJulianMilliseconds() + 1);
  // The mount refused to stop and is still tracking, so the value must turn back to true. That
  // takes a poll after the expiry, hence the wait.
  EXPECT_TRUE(WaitUntil([&] { return Get("tracking").Value().get<bool>(); }));
  EXPECT_GE(CurrentJulianMilliseconds(), *expire);

  // Accepted: the mount stops tracking and the poll agrees after the expiry.
  ChangeMount([](sim::MountState& s) { s.replyOverrides.clear(); });
  const std::vector<TelescopeCase> accepted = {
      {"PUT", "tracking", {{"Tracking", "false"}}, 0, "", {":ST0#"}},
      {"PUT", "tracking", {{"Tracking", "false"}}, 0, "", {}},  // already so: nothing sent
      {"GET", "tracking", {}, 0, "false", {}},
  };
  RunCases(accepted);
  clock.Advance(701);  // past the new prediction: what stands now is the mount's own answer
  // Both sides are awaited because the key alone could still hold the prediction, while the
  // mount's own state shows that the command took effect.
  EXPECT_TRUE(WaitUntil([&] { return Key("MountTracking") == "0" && !Mount().GetState().tracking; }));
  EXPECT_FALSE(Get("tracking").Value().get<bool>());
  EXPECT_FALSE(Mount().GetState().tracking);

  // Parked: switching tracking is refused, but asking for the current state sends nothing.
  ASSERT_EQ(Put("park").ErrorNumber(), 0);
  // Takes the park command off the record, so that the first row below can expect no commands.
  Commands(1);
  const std::vector<TelescopeCase> parked = {
      {"PUT", "tracking", {{"Tracking", "false"}}, 0, "", {}},
      {"PUT", "tracking", {{"Tracking", "true"}}, 1032, "Cannot set Tracking after parked!", {}},
  };
  RunCases(parked);
  // Text that is not a boolean gives HTTP status 400, and the body still carries error number
  // 1025.
  const auto bad = Put("tracking", {{"Tracking", "maybe"}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.ErrorNumber(), 1025);
}

TEST_F(Settings, SiteWritesGoToTheMountAndTheGeneralStore) {
  StartAll();
  // Latitude and longitude are sent in hundredths of an arcsecond: 45.5 * 360000 = 16380000. The
  // tiny negative latitude is only -0.36 of a unit, so it goes out as zero and must carry a plus
  // sign. Elevation has no mount command and is only stored; 10000 itself is still accepted.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "siteelevation", {{"SiteElevation", "10000"}}, 0, "", {}},
      {"GET", "siteelevation", {}, 0, "10000", {}},
      {"PUT", "siteelevation", {{"SiteElevation", "10000.5"}}, 1025,
       "Invalid value has been set in SiteElevation. Value:10000.5", {}},
      {"PUT", "siteelevation", {{"SiteElevation", "-500"}}, 1025,
       "Invalid value has been set in SiteElevation. Value:-500", {}},
      {"PUT", "siteelevation", {{"SiteElevation", "NaN"}}, 1025,
       "Invalid value has been set in SiteElevation. Value:NaN", {}},
      {"PUT", "sitelatitude", {{"SiteLatitude", "-0.000001"}}, 0, "", {":SLA+00000000#"}},
      {"PUT", "sitelatitude", {{"SiteLatitude", "45.5"}}, 0, "", {":SLA+16380000#"}},
      {"PUT", "sitelatitude", {{"SiteLatitude", "90.1"}}, 1025, "Invalid value has been set in SiteLatitude", {}},
      {"PUT", "sitelatitude", {{"SiteLatitude", "Infinity"}}, 1025, "Invalid value has been set in SiteLatitude", {}},
      {"PUT", "sitelongitude", {{"SiteLongitude", "-180"}}, 0, "", {":SLO-64800000#"}},
      {"PUT", "sitelongitude", {{"SiteLongitude", "180.5"}}, 1025, "Invalid value has been set in SiteLongitude", {}},
  };
  RunCases(cases);
  EXPECT_EQ(Fundamentals::GetSetting(true, "Elevation"), "10000");
  EXPECT_EQ(Mount().GetState().latitude, 16380000);
  EXPECT_EQ(Mount().GetState().longitude, -64800000);

  ChangeMount([](sim::MountState& s) { s.replyOverrides[":SLA+10800000#"] = "0"; });
  // Read before the refused write, so the comparison below proves that a latitude the mount
  // rejects (30 * 360000 = 10800000) does not reach the general store.
  const std::string latitudeBefore = Fundamentals::GetSetting(true, "Latitude");
  const std::vector<TelescopeCase> refused = {
      {"PUT", "sitelatitude", {{"SiteLatitude", "30"}}, 1035, "SiteLatitude failed.", {":SLA+10800000#"}},
  };
  RunCases(refused);
  EXPECT_EQ(Fundamentals::GetSetting(true, "Latitude"), latitudeBefore);
}

TEST_F(Settings, ASiteWriteHidesTheSlewingStatusForAMoment) {
  StartAll();
  ASSERT_EQ(Put("sitelongitude", {{"SiteLongitude", "100"}}).ErrorNumber(), 0);
  // The mount reports slewing (the companion keeps the poll from changing it).
  Fundamentals::SetSetting("MountSlewingCommandExpireTime", num::FormatInt(CurrentJulianMilliseconds() + 60000));
  // Written after the expiry time: in the other order a poll could overwrite the value between the
  // two lines.
  Fundamentals::SetSetting("MountSlewing", "11");
  // The key says both axes are slewing, but the longitude write a moment ago started the hold, so
  // the client is told false.
  EXPECT_FALSE(Get("slewing").Value().get<bool>());
  // A park in progress is motion the hold must not hide.
  ChangeMount([](sim::MountState& s) { s.slewDurationMs = 800; });
  // Park answers only when the mount is parked, so it runs on its own thread while this one
  // watches the slewing value.
  auto park = std::async(std::launch::async, [&] { return server_->Put(Path("park"), {}); });
  ASSERT_TRUE(WaitUntil([&] { return Get("slewing").Value().get<bool>(); }, 1500));
  EXPECT_EQ(park.get().ErrorNumber(), 0);
}

TEST_F(Settings, UtcDateIsSentAsMillisecondsSinceJ2000AndReadFromTheMountClock) {
  StartAll();
  // J2000.0 is 2000-01-01 at 12:00, so the start of 2025 is 9131.5 days later: 9131.5 * 86400000 =
  // 788961600000 ms, padded to 13 digits. The second row names the same instant with an offset and
  // must give the same command.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "utcdate", {{"UTCDate", "2025-01-01T00:00:00Z"}}, 0, "", {":SUT0788961600000#"}},
      {"PUT", "utcdate", {{"UTCDate", "2025-01-01T08:00:00+08:00"}}, 0, "", {":SUT0788961600000#"}},
      {"PUT", "utcdate", {{"UTCDate", "yesterday"}}, 1025, "", {}},
  };
  // Compares the error number and the commands but not the message, which the row with unreadable
  // text leaves open.
  for (const auto& c : cases) {
    const auto r = Send(c.verb, c.member, c.form);
    EXPECT_EQ(r.ErrorNumber(), c.errorNumber) << r.text;
    EXPECT_EQ(Commands(c.commands.size()), c.commands);
  }
  // The simulated mount's clock shows the tests' fixed date.
  const auto date = Get("utcdate");
  ASSERT_EQ(date.ErrorNumber(), 0) << date.text;
  const std::string text = date.Value().get<std::string>();
  EXPECT_EQ(text.back(), 'Z');
  EXPECT_EQ(text.substr(0, 10), "2025-01-19");

  ChangeMount([](sim::MountState& s) { s.replyOverrides[":SUT0788961600000#"] = "0"; });
  const auto refused = Put("utcdate", {{"UTCDate", "2025-01-01T00:00:00Z"}});
  EXPECT_EQ(refused.ErrorNumber(), 1035);
  EXPECT_EQ(refused.ErrorMessage(), "UTCDate failed.");
}

TEST_F(Settings, UtcDateOutsideTheMountClockIsRefusedAndNothingIsSent) {
  StartAll();
  // The clock field holds 0 to 9,999,999,999,999 ms after J2000.0. Each refusal is followed by a date
  // that is sent, so a command sent for the refused one would show up in the next row.
  const char* const kInvalid = "Invalid value has been set in UTCDate";
  // The rows sit on both edges of the 13-digit field. The upper limit, 10000000000000 ms, falls at
  // 05:46:40 on 2316-11-21. One tick of 100 ns earlier is accepted and its fraction cut off, since
  // rounding up would need a 14th digit. One tick before J2000.0 is refused and not cut to zero.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "utcdate", {{"UTCDate", "2000-01-01T11:59:59.9999999Z"}}, 1025, kInvalid, {}},
      {"PUT", "utcdate", {{"UTCDate", "2000-01-01T12:00:00Z"}}, 0, "", {":SUT0000000000000#"}},
      {"PUT", "utcdate", {{"UTCDate", "2316-11-21T05:46:40Z"}}, 1025, kInvalid, {}},
      {"PUT", "utcdate", {{"UTCDate", "2316-11-21T05:46:39.9999999Z"}}, 0, "", {":SUT9999999999999#"}},
      {"PUT", "utcdate", {{"UTCDate", "9999-12-31T23:59:59.9999999Z"}}, 1025, kInvalid, {}},
      {"PUT", "utcdate", {{"UTCDate", "2000-01-01T20:00:00+08:00"}}, 0, "", {":SUT0000000000000#"}},
      {"PUT", "utcdate", {{"UTCDate", "0001-01-01T00:00:00Z"}}, 1025, kInvalid, {}},
      {"PUT", "utcdate", {{"UTCDate", "2025-01-01T00:00:00Z"}}, 0, "", {":SUT0788961600000#"}},
  };
  RunCases(cases);
}

TEST_F(Settings, GuideRatesAskTheMountAndWriteBothRatesTogether) {
  StartAll();
  // The command carries both rates as two-digit percentages of sidereal speed, right ascension
  // first, so each accepted write reads the current pair with :AG# to keep the other half. A rate
  // * 24000 gives the percentage: 0.001 becomes 24 and yields 5024. Limits apply to the rounded
  // number, so 0.0004 (9.6) passes as 10, while 0.0003 (7.2) and 0.0038 (91.2) are refused.
  const std::vector<TelescopeCase> cases = {
      {"GET", "guideratedeclination", {}, 0, "", {":AG#"}},
      {"PUT", "guideratedeclination", {{"GuideRateDeclination", "0.001"}}, 0, "", {":AG#", ":RG5024#"}},
      {"PUT", "guideratedeclination", {{"GuideRateDeclination", "0.0003"}}, 1025,
       "Invalid value has been set in GuideRateDeclination", {}},
      {"PUT", "guideratedeclination", {{"GuideRateDeclination", "NaN"}}, 1025,
       "Invalid value has been set in GuideRateDeclination", {}},
      {"PUT", "guideratedeclination", {{"GuideRateDeclination", "0.0004"}}, 0, "", {":AG#", ":RG5010#"}},
      {"PUT", "guideraterightascension", {{"GuideRateRightAscension", "0.00375"}}, 0, "", {":AG#", ":RG9010#"}},
      {"PUT", "guideraterightascension", {{"GuideRateRightAscension", "0.0038"}}, 1025,
       "Invalid value has been set in GuideRateRightAscension", {}},
      {"GET", "guideraterightascension", {}, 0, "", {":AG#"}},
  };
  RunCases(cases);
  EXPECT_EQ(Key("MountGuidingRate"), "9010");
  EXPECT_DOUBLE_EQ(Get("guideraterightascension").Value().get<double>(), 90 / 24000.0);
  EXPECT_DOUBLE_EQ(Get("guideratedeclination").Value().get<double>(), 10 / 24000.0);
  // Takes the two :AG# queries caused by the reads just above, which would otherwise appear in the
  // first row of the next table.
  Commands(2);

  // The mount refuses the new rates.
  ChangeMount([](sim::MountState& s) { s.replyOverrides[":RG9020#"] = "0"; });
  const std::vector<TelescopeCase> refused = {
      {"PUT", "guideratedeclination", {{"GuideRateDeclination", "0.0008333333333333334"}}, 1035,
       "Set GuideRateDeclination failed.", {":AG#", ":RG9020#"}},
  };
  RunCases(refused);
  // The refused pair 9020 must not replace the last pair the mount accepted.
  EXPECT_EQ(Key("MountGuidingRate"), "9010");

  // The mount's rates cannot be read: the stored rates are not four digits, so nothing can be sent.
  sim_->AddFault({sim::FaultKind::Garbage, -1, ":AG#"});
  // Three digits cannot be split into two rates. With the query failing as well, the other half of
  // the pair is unknown, so the write stops after :AG#. The read still answers without an error.
  Fundamentals::SetSetting("MountGuidingRate", "123");
  const std::vector<TelescopeCase> unknown = {
      {"PUT", "guideraterightascension", {{"GuideRateRightAscension", "0.001"}}, 1035,
       "Set GuideRateRightAscension failed.", {":AG#"}},
      {"GET", "guideratedeclination", {}, 0, "", {":AG#"}},
  };
  RunCases(unknown);
  sim_->ClearFaults();

  // An alt-azimuth mount has no guide rates: refused before anything is sent.
  Fundamentals::SetSetting("MountASCOMMountType", "1");
  const std::vector<TelescopeCase> altAz = {
      {"GET", "guideratedeclination", {}, 1024, "GuideRateDeclination is not supported by this mount.", {}},
      {"PUT", "guideraterightascension", {{"GuideRateRightAscension", "0.001"}}, 1024,
       "GuideRateRightAscension is not supported by this mount.", {}},
      {"GET", "cansetguiderates", {}, 0, "false", {}},
      {"GET", "canpulseguide", {}, 0, "false", {}},
  };
  RunCases(altAz);
}

TEST_F(Settings, TargetsConstantsAndOptics) {
  StartAll();
  Fundamentals::SetSetting("MountTargetDeclination", "12");
  Fundamentals::SetSetting("OTAPrimaryDiameter", "200");
  Fundamentals::SetSetting("OTAPrimaryFocalLength", "20");
  // Row order matters here, because each read depends on the writes before it. Setting one target
  // does not make the other readable. A settle time of 40000 exceeds the 16-bit maximum of 32767
  // and is an overflow, whereas -1 fits the type and is refused as a value. Stored optics are
  // millimetres and reported in metres, so 200 reads as 0.2, but the stored focal length of 20 is
  // reported as 0.024.
  const std::vector<TelescopeCase> cases = {
      // A stored target counts only once this client has set one.
      {"GET", "targetdeclination", {}, 1026, "Value has not been set in TargetDeclination", {}},
      {"PUT", "targetrightascension", {{"TargetRightAscension", "24"}}, 1025,
       "Invalid value has been set in TargetRightAscension", {}},
      {"PUT", "targetrightascension", {{"TargetRightAscension", "12.5"}}, 0, "", {}},
      {"GET", "targetrightascension", {}, 0, "12.5", {}},
      {"GET", "targetdeclination", {}, 1026, "Value has not been set in TargetDeclination", {}},
      {"PUT", "targetdeclination", {{"TargetDeclination", "-90"}}, 0, "", {}},
      {"GET", "targetdeclination", {}, 0, "-90", {}},
      {"PUT", "trackingrate", {{"TrackingRate", "0"}}, 0, "", {}},
      {"PUT", "trackingrate", {{"TrackingRate", "1"}}, 1025, "TrackingRateInvalid value has been set in ", {}},
      {"GET", "trackingrate", {}, 0, "0", {}},
      {"GET", "trackingrates", {}, 0, "[0]", {}},
      {"GET", "equatorialsystem", {}, 0, "1", {}},
      {"PUT", "slewsettletime", {{"SlewSettleTime", "-1"}}, 1025, "Invalid value has been set in SlewSettleTime", {}},
      {"PUT", "slewsettletime", {{"SlewSettleTime", "5"}}, 0, "", {}},
      {"GET", "slewsettletime", {}, 0, "5", {}},
      {"PUT", "slewsettletime", {{"SlewSettleTime", "40000"}}, 1280,
       "Value was either too large or too small for an Int16.", {}},
      {"PUT", "doesrefraction", {{"DoesRefraction", "false"}}, 0, "", {}},
      {"PUT", "doesrefraction", {{"DoesRefraction", "true"}}, 1024, "DoesRefraction is not supported by this mount.",
       {}},
      {"PUT", "declinationrate", {{"DeclinationRate", "0"}}, 1024, "DeclinationRate is not supported by this mount.",
       {}},
      {"PUT", "rightascensionrate", {{"RightAscensionRate", "0"}}, 1024,
       "RightAscensionRate is not supported by this mount.", {}},
      {"GET", "aperturediameter", {}, 0, "0.2", {}},
      {"GET", "focallength", {}, 0, "0.024", {}},
  };
  RunCases(cases);
  // The client gives hours and the key holds degrees: 12.5 * 15 = 187.5.
  EXPECT_EQ(Key("MountTargetRightAscension"), "187.5");
  // The full circle of the 0.2 m aperture, pi * 0.1 * 0.1, with nothing taken off for an
  // obstruction.
  EXPECT_NEAR(Get("aperturearea").Value().get<double>(), 0.0314159, 1e-6);
  // A connection change forgets this client's targets.
  ASSERT_EQ(Put("connected", {{"Connected", "true"}}).ErrorNumber(), 0);
  EXPECT_EQ(Get("targetrightascension").ErrorNumber(), 1026);
  // Action "ForceTargetSet" takes the stored targets.
  const auto force = Put("action", {{"Action", "ForceTargetSet"}, {"Parameters", "anything"}});
  EXPECT_EQ(force.Value(), "");
  // The -90 written earlier is still stored; the connection change only made it unreadable for the
  // client until the action brought it back.
  EXPECT_DOUBLE_EQ(Get("targetdeclination").Value().get<double>(), -90.0);
  // None of the requests in this test may talk to the mount: targets are only stored here and are
  // sent when a slew or sync uses them.
  EXPECT_EQ(Commands(), std::vector<std::string>{});
}

}  // namespace
}  // namespace astrovane::testing
