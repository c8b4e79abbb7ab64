/*
 * Checks how a model code becomes capabilities and how the shared mount status starts up and keeps
 * time. CapabilitiesForModel is a plain lookup, while ApplyMountModelCapabilities also copies the
 * result into the shared status and publishes part of it as settings. The last test checks which
 * status values a restart resets, which it keeps, and how the mount's Julian date moves on. The
 * status is one shared object, so values carry over from one step to the next.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/Settings.h"
#include "core/relay/ModelCapabilities.h"
#include "core/relay/MountStatus.h"

namespace astrovane {
namespace {

// The stores are opened once for the whole suite. Keys reads the published settings in a fixed
// order, so one comparison covers them all; a new key must be added to the expected lists at the
// same position.
class Capabilities : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Fundamentals::OpenStores(); }
  static void TearDownTestSuite() { Fundamentals::CloseStoresForTesting(); }
  static std::vector<std::string> Keys() {
    std::vector<std::string> values;
    for (const char* key : {"MountASCOMMountType", "MountASCOMCanSearchZero", "MountASCOMRefractionEnabled",
                            "Mount6thSpeed", "MountPrimaryAxisMaximumSpeed", "MountSecondaryAxisMaximumSpeed"})
      values.push_back(Fundamentals::GetSetting(key));
    return values;
  }
};

TEST_F(Capabilities, TheTableDecidesFieldsAndPublishedKeys) {
  MountStatus& s = SharedMountStatus();
  // Models are applied one after another without a reset between them, so a field that a later
  // model fails to overwrite shows up.
  ApplyMountModelCapabilities(72);
  EXPECT_FALSE(s.AltAzimuthMount.load());
  EXPECT_TRUE(s.GermanEquatorialMount.load());
  EXPECT_FALSE(s.PolarMount.load());
  EXPECT_TRUE(s.HasRaEncoder.load());
  EXPECT_TRUE(s.HasDecEncoder.load());
  EXPECT_FALSE(s.HasPeriodicErrorCorrection.load());
  EXPECT_TRUE(s.CanSearchZero.load());
  EXPECT_TRUE(s.RefractionEnabled.load());
  EXPECT_EQ(s.SixthSpeed.load(), 160);
  EXPECT_DOUBLE_EQ(s.WormPeriodSeconds.load(), 86164.09890369035);
  // Flags are published as 0 or 1 and speeds as plain numbers, in the order used by Keys.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"0", "1", "1", "160", "900", "900"}));

  ApplyMountModelCapabilities(120);
  // Exactly 1/360 of the period of model 72, since the period shrinks as the worm teeth increase.
  EXPECT_DOUBLE_EQ(s.WormPeriodSeconds.load(), 239.34471917691764);
  EXPECT_TRUE(s.HasPeriodicErrorCorrection.load());
  EXPECT_FALSE(s.HasRaEncoder.load());  // nothing of the previous model survives
  EXPECT_FALSE(s.RefractionEnabled.load());

  ApplyMountModelCapabilities(58);
  // The same 999 teeth and speeds of 600 that codes 0 and 21 give in the table test below.
  EXPECT_EQ(s.WormTeeth.load(), 999);
  EXPECT_FALSE(s.CanSearchZero.load());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"0", "0", "0", "128", "600", "600"}));

  ApplyMountModelCapabilities(35);
  EXPECT_TRUE(s.AltAzimuthMount.load());
  EXPECT_FALSE(s.GermanEquatorialMount.load());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"1", "0", "0", "128", "1920", "1440"}));
}

// Needs no stores, since the lookup returns a value and publishes nothing. Codes 10 and 11 differ
// only in the mount type, which guards against neighbouring codes being merged into one row.
TEST(CapabilityTable, RowsByModelCode) {
  struct Case {
    int code;
    int worm, primary, secondary;
    bool altAz, ra, dec, pec, zero, refraction;
  };
  const Case cases[] = {
      {10, 1, 1080, 1080, false, false, false, false, false, false},
      {11, 1, 1080, 1080, true, false, false, false, false, false},
      {25, 240, 1200, 1440, false, false, false, true, true, false},
      {26, 144, 1440, 1440, false, false, false, true, false, false},
      {43, 216, 1066, 1066, false, false, false, true, true, false},
      {70, 248, 900, 900, false, false, false, true, true, false},
      {122, 1, 960, 960, false, true, true, false, true, true},
      {126, 1, 1440, 960, true, false, false, false, false, false},
      {0, 999, 600, 600, false, false, false, false, false, false},
      {21, 999, 600, 600, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    const ModelCapabilities m = CapabilitiesForModel(c.code);
    EXPECT_EQ(m.wormTeeth, c.worm) << c.code;
    EXPECT_EQ(m.primaryMaximumSpeed, c.primary) << c.code;
    EXPECT_EQ(m.secondaryMaximumSpeed, c.secondary) << c.code;
    EXPECT_EQ(m.altAzimuth, c.altAz) << c.code;
    EXPECT_EQ(m.raEncoder, c.ra) << c.code;
    EXPECT_EQ(m.decEncoder, c.dec) << c.code;
    EXPECT_EQ(m.periodicErrorCorrection, c.pec) << c.code;
    EXPECT_EQ(m.searchZero, c.zero) << c.code;
    EXPECT_EQ(m.refraction, c.refraction) << c.code;
  }
}

TEST(SharedStatus, StartValuesAndTheMountClock) {
  MountStatus& s = SharedMountStatus();
  // Puts values that differ from the start values into several fields first, so that the reset can
  // be seen.
  s.MovingSouth.store(1);
  s.PointingModelTerms[5].store(123.45);
  s.MountRightAscension.store(10.0);
  s.DisplayStrings.Set(MountText::SystemStatus, "Tracking");
  s.ApplyStartValues();
  EXPECT_TRUE(s.Ready.load());
  EXPECT_TRUE(s.NorthernHemisphere.load());
  EXPECT_TRUE(s.RefreshBasicInformation.load());
  EXPECT_EQ(s.MovingSouth.load(), 0);
  EXPECT_EQ(s.PointingModelTerms[5].load(), 0.0);
  // The start value is the largest 64-bit number, so no real time lies after it.
  EXPECT_EQ(s.PecRecordStartMs.load(), std::numeric_limits<std::int64_t>::max());
  // Values from replies survive a new Main tab.
  EXPECT_EQ(s.MountRightAscension.load(), 10.0);
  EXPECT_EQ(s.DisplayStrings.Get(MountText::SystemStatus), "Tracking");
  // A text that was not set reads as no value, which is different from an empty text.
  EXPECT_EQ(s.DisplayStrings.Get(MountText::Gps), std::nullopt);
  // Size is the first index past the table. Reading there gives no value.
  EXPECT_EQ(s.DomeStatusTexts.Get(SharedTextTable<20>::Size), std::nullopt);

  s.MountJulianDateAtRead.store(2451545.0);
  EXPECT_EQ(s.GetMountJulianDate(), 2451545.0);  // not started yet
  s.RestartMountClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Julian dates count days, hence 86400 to get seconds.
  const double elapsedSeconds = (s.GetMountJulianDate() - 2451545.0) * 86400.0;
  // The limit lies below the 20 ms sleep because a double of this size resolves a Julian date to
  // only about 0.04 ms, and the clock reading adds its own rounding.
  EXPECT_GT(elapsedSeconds, 0.015);
}

}  // namespace
}  // namespace astrovane
