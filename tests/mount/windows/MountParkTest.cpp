/*
 * Drives the park window against a simulated mount and checks what the user sees and which
 * commands reach the mount. A test stores a park position in the simulator, opens the window
 * through OpenPark, works its controls, then looks at message boxes, window state and the commands
 * collected after a flush. Stored angles are hundredths of an arcsecond, so 16381500 is 163815
 * arcseconds or 45°30’15”.
 */
#include <gtest/gtest.h>

#include "mount/MountPark.h"
#include "tests/mount/windows/MountTabWindowTestSupport.h"

namespace astrovane::testing {
namespace {

using mount::MountPark;

class MountParkTest : public TabWindowTest {
 protected:
  // The park position goes into the simulator before the window opens. A southern mount also gets
  // latitude -14364000, which is -39.9 degrees, so that hemisphere and latitude agree. The extra
  // adjustment runs last and can override these values.
  MountPark& OpenPark(bool north, long long altitude, long long azimuth,
                      const std::function<void(sim::MountState&)>& more = {}) {
    StartMount(26, [&](sim::MountState& s) {
      s.northernHemisphere = north;
      if (!north) s.latitude = -14364000;
      s.parkAltitude = altitude;
      s.parkAzimuth = azimuth;
      if (more) more(s);
    });
    // The window must not open while the shared status still holds the other hemisphere: the same
    // stored position preselects different choices north and south.
    EXPECT_TRUE(WaitUntil([north] { return SharedMountStatus().NorthernHemisphere.load() == north; }));
    return Open<MountPark>();
  }
  std::string Checked() {
    for (const char* name : {"radioButtonHorizon1", "radioButtonHorizon2", "radioButtonZenith1", "radioButtonZenith2",
                             "radioButtonCurrentPosition", "radioButtonUserDefined"}) {
      if (Control<forms::RadioButton>(name).IsChecked()) return name;
    }
    return "";
  }
};

TEST(MountParkTexts, CountdownAndAngleForms) {
  // Each field needs two digits, and minutes and seconds stop at 59: 75 minutes is refused, not
  // carried into an hour.
  EXPECT_EQ(MountPark::ParseCountdown(QStringLiteral("00h00m00s")), 0);
  EXPECT_EQ(MountPark::ParseCountdown(QStringLiteral("99h59m59s")), 99 * 3600 + 59 * 60 + 59);
  EXPECT_EQ(MountPark::ParseCountdown(QStringLiteral("00h75m00s")), std::nullopt);
  EXPECT_EQ(MountPark::ParseCountdown(QStringLiteral("00h00m60s")), std::nullopt);
  EXPECT_EQ(MountPark::ParseCountdown(QStringLiteral("0xh00m05s")), std::nullopt);
  EXPECT_EQ(MountPark::ParseCountdown(QStringLiteral("00h00m5s")), std::nullopt);
  // The fraction lies just below 30 minutes 15 seconds, so cutting would show 14 seconds where
  // rounding shows 15.
  EXPECT_EQ(MountPark::FormatAngle(45.504166666666, false), QStringLiteral("45°30’15”"));
  EXPECT_EQ(MountPark::FormatAngle(123.751666666666, true), QStringLiteral("123°45’06”"));
  // A fraction that rounds up to a full minute carries instead of showing 60 seconds.
  EXPECT_EQ(MountPark::FormatAngle(10.0 + 59.9999 / 3600.0, false), QStringLiteral("10°01’00”"));
}

struct PreselectCase {
  bool north;
  long long altitude, azimuth;
  const char* expected;
  const char* altitudeText;  // null: the user-defined boxes stay hidden
  const char* azimuthText;
};

class MountParkPreselectTest : public MountParkTest, public ::testing::WithParamInterface<PreselectCase> {};

TEST_P(MountParkPreselectTest, PreselectsTheChoiceThatMatchesTheStoredPosition) {
  const PreselectCase& c = GetParam();
  // Stopped, so the mount reports its horizontal position itself (45 deg, 180 deg).
  OpenPark(c.north, c.altitude, c.azimuth, [](sim::MountState& s) { s.systemStatus = 0; });
  EXPECT_EQ(Checked(), c.expected);
  EXPECT_EQ(Control<forms::MaskedTextBox>("maskedTextBoxAltitude").isVisible(), c.altitudeText != nullptr);
  EXPECT_EQ(Control<forms::Label>("labelAzimuth").isVisible(), c.altitudeText != nullptr);
  if (c.altitudeText) {
    EXPECT_EQ(Control<forms::MaskedTextBox>("maskedTextBoxAltitude").GetText(), QString::fromUtf8(c.altitudeText));
    EXPECT_EQ(Control<forms::MaskedTextBox>("maskedTextBoxAzimuth").GetText(), QString::fromUtf8(c.azimuthText));
  }
}

// 3600 is 36 arcseconds and 32396400 is 89°59’24”, just inside 0 and 90 degrees. With both angles
// at 89°59’24” the match is Zenith2 in the north but Zenith1 in the south. 16200000 and 64800000
// are 45 and 180 degrees, the position the stopped mount reports.
INSTANTIATE_TEST_SUITE_P(
    StoredPositions, MountParkPreselectTest,
    ::testing::Values(PreselectCase{true, 3600, 3600, "radioButtonHorizon1", nullptr, nullptr},
                      PreselectCase{false, 3600, 3600, "radioButtonUserDefined", "00°00’36”", "000°00’36”"},
                      PreselectCase{true, 32396400, 32396400, "radioButtonZenith2", nullptr, nullptr},
                      PreselectCase{false, 32396400, 32396400, "radioButtonZenith1", nullptr, nullptr},
                      PreselectCase{true, 16200000, 64800000, "radioButtonCurrentPosition", nullptr, nullptr},
                      PreselectCase{true, 16381500, 44550600, "radioButtonUserDefined", "45°30’15”", "123°45’06”"}));

TEST_F(MountParkTest, UnusableReplyFallsBackToHorizonOneAfterTheWait) {
  // The reply is not accepted, so the window waits out the limit; 300 ms keeps that short.
  mount::QueryTimeouts().queryMs = 300;
  OpenPark(true, 0, 0, [](sim::MountState& s) { s.replyOverrides[":GPC#"] = "12#"; });
  EXPECT_EQ(Checked(), "radioButtonHorizon1");
  // The window keeps refreshing after the time-out.
  Fundamentals::LanguageIndex = 1;
  Refreshes();
  EXPECT_EQ(window_->Text(), QStringLiteral("归位"));
  EXPECT_EQ(Control<forms::Button>("buttonConfirm").GetText(), QStringLiteral("立即归位"));
}

TEST_F(MountParkTest, ConfirmWithoutCountdownSavesThenParks) {
  OpenPark(true, 3600, 3600);
  Click("buttonConfirm");
  EXPECT_TRUE(WindowClosed());
  // Comparing with the ordered list checks that both angles go out ahead of :MP1#; a park command
  // sent first would find the previous position still stored.
  EXPECT_EQ(Only(SentAfterFlush(), {":SPA000003600#", ":SPH00003600#", ":MP1#"}),
            (std::vector<std::string>{":SPA000003600#", ":SPH00003600#", ":MP1#"}));
  EXPECT_EQ(MountPark::IsOpen(), false);
}

TEST_F(MountParkTest, CountdownStartsTheDelayedParkWithoutParking) {
  OpenPark(true, 32396400, 32396400);
  ClickRadio("radioButtonZenith1");
  Type("maskedTextBoxCountdown", QStringLiteral("000005"));
  EXPECT_EQ(Control<forms::Button>("buttonConfirm").GetText(), QStringLiteral("Confirm Delay Parking"));
  // Frozen before the clock is read, so that a typed 00h00m05s ends exactly 5000 ms after now,
  // however long the click takes.
  FreezeClock();
  const std::int64_t now = CurrentJulianMilliseconds();
  Click("buttonConfirm");
  EXPECT_TRUE(WindowClosed());
  EXPECT_TRUE(SharedMountStatus().ParkCountdownActive.load());
  EXPECT_EQ(SharedMountStatus().ParkCountdownEndMs.load(), now + 5000);
  const auto sent = SentAfterFlush();
  // Zenith1 in the north has azimuth 97196400, or 269°59’24”, padded to nine digits. The position
  // is saved at once even though parking waits for the countdown.
  EXPECT_TRUE(SentContains(sent, ":SPA097196400#"));
  EXPECT_TRUE(SentContains(sent, ":SPH32396400#"));
  EXPECT_FALSE(SentContains(sent, ":MP1#"));
}

TEST_F(MountParkTest, InvalidCountdownSendsNothingAndKeepsTheWindow) {
  OpenPark(true, 3600, 3600);
  Type("maskedTextBoxCountdown", QStringLiteral("007500"));
  // The caption already switches for 00h75m00s; the time is judged at the click, and a refusal
  // there holds back the position as well as the park command.
  EXPECT_EQ(Control<forms::Button>("buttonConfirm").GetText(), QStringLiteral("Confirm Delay Parking"));
  Click("buttonConfirm");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Invalid countdown time!"});
  EXPECT_FALSE(WindowClosed());
  EXPECT_FALSE(SharedMountStatus().ParkCountdownActive.load());
  const auto sent = SentAfterFlush();
  EXPECT_TRUE(Only(sent, {":SPA000003600#", ":SPH00003600#", ":MP1#"}).empty());
}

struct TypedCase {
  const char* altitudeKeys;
  const char* azimuthKeys;
  const char* message;  // null: saved
  const char* spa;
  const char* sph;
};

// Altitude 90°00’00” is still accepted, azimuth 360°00’00” is not. Accepted values at the ends are
// pulled in by 36 arcseconds: altitude 90 is sent as 32396400 and azimuth 0 as 3600. If both
// angles are wrong, one box names both.
TEST_F(MountParkTest, UserDefinedCoordinatesAreCheckedAndClamped) {
  const TypedCase cases[] = {
      {"453015", "1234506", nullptr, ":SPA044550600#", ":SPH16381500#"},
      {"900000", "0000000", nullptr, ":SPA000003600#", ":SPH32396400#"},
      {"900001", "0100000", "Invalid altitude coordinate!", nullptr, nullptr},
      {"100000", "3600000", "Invalid azimuth coordinate!", nullptr, nullptr},
      {"950000", "3700000", "Invalid altitude and azimuth coordinate!", nullptr, nullptr},
  };
  OpenPark(true, 16381500, 44550600);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.altitudeKeys);
    // A saved case closes the window and a refused one leaves it open, so the last two cases reuse
    // the window that refused the third.
    if (WindowClosed()) {
      CloseWindow();
      Open<MountPark>();
    }
    boxes_->ClearShown();
    sim_->ClearReceived();
    ClickRadio("radioButtonUserDefined");
    Type("maskedTextBoxAltitude", QString::fromUtf8(c.altitudeKeys));
    Type("maskedTextBoxAzimuth", QString::fromUtf8(c.azimuthKeys));
    Click("buttonSave");
    const auto sent = SentAfterFlush();
    if (c.message) {
      EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{c.message});
      EXPECT_FALSE(WindowClosed());
      EXPECT_TRUE(Only(sent, {":SPA", ":SPH"}).empty());
      for (const auto& command : sent) EXPECT_NE(command.rfind(":SP", 0), 0u) << command;
    } else {
      EXPECT_TRUE(boxes_->Texts().empty());
      EXPECT_TRUE(WindowClosed());
      EXPECT_EQ(Only(sent, {c.spa, c.sph}), (std::vector<std::string>{c.spa, c.sph}));
    }
  }
}

TEST_F(MountParkTest, CurrentPositionBelowTheHorizonIsRefused) {
  OpenPark(true, 3600, 3600, [](sim::MountState& s) {
    s.systemStatus = 0;
    s.altitude = -1800000;
  });
  // -1800000 is 5 degrees below the horizon. It must have reached the shared status before the
  // click, or the window could still work from an earlier altitude.
  ASSERT_TRUE(WaitUntil([] { return SharedMountStatus().MountAltitude.load() < 0; }));
  ClickRadio("radioButtonCurrentPosition");
  Click("buttonSave");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Cannot set parking altitude below the horizon!"});
  EXPECT_FALSE(WindowClosed());
}

TEST_F(MountParkTest, ChineseCaptionsFollowTheCountdown) {
  Fundamentals::LanguageIndex = 1;
  OpenPark(true, 3600, 3600);
  EXPECT_EQ(window_->Text(), QStringLiteral("归位"));
  EXPECT_EQ(Control<forms::Button>("buttonSave").GetText(), QStringLiteral("仅保存归位位置"));
  EXPECT_EQ(Control<forms::Button>("buttonConfirm").GetText(), QStringLiteral("立即归位"));
  Type("maskedTextBoxCountdown", QStringLiteral("000005"));
  EXPECT_EQ(Control<forms::Button>("buttonConfirm").GetText(), QStringLiteral("确认延时归位"));
  Fundamentals::LanguageIndex = 0;
  Refreshes();
  EXPECT_EQ(Control<forms::Button>("buttonConfirm").GetText(), QStringLiteral("Confirm Delay Parking"));
}

}  // namespace
}  // namespace astrovane::testing
