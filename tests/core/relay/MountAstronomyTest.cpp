/*
 * Checks where the inputs of the astronomy calculations come from: date and site from the shared
 * mount status, elevation from the settings, and Earth orientation from program-wide values.
 * UpdateLocalSiderealTime gathers the same inputs and keeps them in the state it is given.
 */
#include <gtest/gtest.h>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/relay/MountAstronomy.h"
#include "core/relay/MountStatus.h"

namespace astrovane::Fundamentals {
namespace {

class MountAstronomy : public ::testing::Test {
 protected:
  void SetUp() override { OpenStores(); }
  // The mount status and the Earth orientation values outlive a test, so they go back to 0 here
  // before the stores are closed.
  void TearDown() override {
    MountStatus& s = SharedMountStatus();
    s.MountJulianDateAtRead = 0;
    s.SiteLatitude = 0;
    s.SiteLongitude = 0;
    PolarMotionX = 0;
    PolarMotionY = 0;
    UT1MinusUTC = 0;
    CloseStoresForTesting();
  }
};

TEST_F(MountAstronomy, InputsComeFromTheMountTheStoreAndTheEarthOrientation) {
  MountStatus& s = SharedMountStatus();
  s.MountJulianDateAtRead = 2460694.5;
  s.SiteLatitude = 39.9;
  s.SiteLongitude = 116.4;
  PolarMotionX = 0.125;
  PolarMotionY = 0.375;
  UT1MinusUTC = -0.0625;
  SetSetting(true, "Elevation", "1,250");
  // The settings' own site is not the mount's and is never used.
  SetSetting(true, "Latitude", "-33");
  SetSetting(true, "Longitude", "151");

  const AstronomyInputs in = CurrentAstronomyInputs();
  // The mount's date may run on from the value read, so the test allows a window of one day
  // instead of an exact match.
  EXPECT_GE(in.JulianDate, 2460694.5);
  EXPECT_LT(in.JulianDate, 2460695.5);
  EXPECT_EQ(in.SiteLatitude, 39.9);
  EXPECT_EQ(in.SiteLongitude, 116.4);
  EXPECT_EQ(in.SiteElevation, 1250.0);  // thousands separators are read
  EXPECT_EQ(in.PolarMotionX, 0.125);
  EXPECT_EQ(in.PolarMotionY, 0.375);
  EXPECT_EQ(in.UT1MinusUTC, -0.0625);

  AstronomyState state;
  EXPECT_EQ(UpdateLocalSiderealTime(state), state.SiderealOffset);
  EXPECT_EQ(state.Inputs.SiteLongitude, 116.4);
  EXPECT_EQ(state.Inputs.SiteElevation, 1250.0);
}

TEST_F(MountAstronomy, AnElevationThatDoesNotParseIsSeaLevel) {
  // Text after the number makes the whole setting invalid, so 12 m gives 0 and not 12. NaN must
  // not get through into the calculations.
  for (const char* text : {"", "not a number", "NaN", "12 m"}) {
    SetSetting(true, "Elevation", text);
    EXPECT_EQ(SiteElevationSetting(), 0.0) << text;
  }
  // Sites below sea level are valid, so a negative elevation is not replaced by 0.
  SetSetting(true, "Elevation", "-450");
  EXPECT_EQ(SiteElevationSetting(), -450.0);
}

}  // namespace
}  // namespace astrovane::Fundamentals
