#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "astronomy/Astronomy.h"
#include "astronomy/SkyTables.h"

namespace astrovane::Fundamentals {
namespace {

int NamedStarNumber(const std::string& name) {
  for (int i = 0; i < 259; ++i)
    if (name == NamedStarNames[i]) return i + 1;
  return 0;
}

TEST(SkyTables, CatalogueSizesAndBodies) {
  const int sizes[14] = {9, 259, 252, 208, 120404, 92, 110, 7840, 5386, 73197, 109, 4076, 400, 88};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(CatalogMaximumNumbers[i], sizes[i]);
  EXPECT_STREQ(PlanetNames[7], "Moon");
  EXPECT_STREQ(PlanetChineseNames[8], "太阳");
  for (const char* text : PlanetMagnitudeTexts) EXPECT_EQ(std::string(text).size(), 5u) << text;
  EXPECT_STREQ(NamedStarNames[0], "Acamar");
  EXPECT_STREQ(NamedStarNames[258], "Zubeneschamali");
  EXPECT_STREQ(ConstellationNames[0], "Andromeda");
  EXPECT_STREQ(ConstellationNames[87], "Vulpecula");
  EXPECT_STREQ(DeepSkyNames[91], "Wild Duck Cluster");
}

TEST(SkyTables, LookupsByCatalogueNumber) {
  // "Chinese Named Stars" 1 is Barnard's Star, named star 75.
  EXPECT_STREQ(ChineseStarNames[0], "巴纳德星");
  EXPECT_EQ(ChineseStarIndex[0], 75);
  EXPECT_STREQ(NamedStarNames[ChineseStarIndex[0] - 1], "Barnard's Star");
  for (int i = 0; i < 252; ++i) {
    EXPECT_GE(ChineseStarIndex[i], 1);
    EXPECT_LE(ChineseStarIndex[i], 259);
  }
  // "Double / Multi Stars" 19 is Alya with a 4.93 companion at 22.5"; 20 is the first numbered one.
  EXPECT_STREQ(NamedStarNames[NamedDoubleStars[18][0] - 1], "Alya");
  EXPECT_EQ(NamedDoubleStars[18][1], 4930);
  EXPECT_EQ(NamedDoubleStars[18][2], 225);
  EXPECT_STREQ(DoubleStarNames[20 - 20], "HIP 48002");
  EXPECT_STREQ(DoubleStarNames[188], "HIP 76143");
  // "Named DeepSky Objects" 3 is the extra object of row 18; 24 is IC 5146, record 12986.
  EXPECT_STREQ(DeepSkyNames[2], "Antennae Galaxies");
  EXPECT_EQ(DeepSkyNameData[2][0], 60018);
  EXPECT_STREQ(DeepSkyNames[23], "Cocoon Nebula");
  EXPECT_EQ(DeepSkyNameData[23][0], 12986);
  EXPECT_EQ(DeepSkyObjectData[5][4], NoMagnitude);
}

TEST(SkyTables, CatalogueRowsAgreeWithTheKnownValues) {
  // Known rows: magnitude, RA, Dec (mas), proper motions (0.1 mas/yr), parallax (0.01 mas). The catalogue
  // used differs a little: magnitudes within 0.12, places within 0.5", motions and parallaxes within 1%.
  struct Known {
    const char* name;
    std::int32_t row[6];
  } known[] = {
      {"Polaris", {2067, 136636426, 321350792, 445, -119, 754}},
      {"Sirius", {-1440, 364633759, -60178016, -5460, -12231, 37921}},
      {"Vega", {30, 1005245055, 139621284, 2017, 2867, 13023}},
      {"Barnard's Star", {9511, 970027471, 16896207, -8028, 103625, 54745}},
  };
  for (const auto& k : known) {
    const int n = NamedStarNumber(k.name);
    ASSERT_GT(n, 0) << k.name;
    const auto& r = NamedStarData[n - 1];
    EXPECT_NEAR(r[0], k.row[0], 120) << k.name;
    const double cosDec = std::cos(k.row[2] / 3600000.0 / DegreesPerRadian);
    EXPECT_NEAR((r[1] - k.row[1]) * cosDec, 0.0, 500.0) << k.name;
    EXPECT_NEAR(r[2], k.row[2], 500) << k.name;
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(r[i], k.row[i], std::abs(k.row[i]) * 0.01 + 10) << k.name << " " << i;
  }
  // HIP 48002: RA, Dec, motions, separation, magnitudes.
  const std::int32_t hip48002[7] = {528391825, -234259225, -116, 50, 50, 3020, 6000};
  EXPECT_NEAR(DoubleStarData[0][0], hip48002[0], 500);
  EXPECT_NEAR(DoubleStarData[0][1], hip48002[1], 500);
  EXPECT_NEAR(DoubleStarData[0][4], hip48002[4], 2);
  EXPECT_NEAR(DoubleStarData[0][5], hip48002[5], 100);
  // Deep-sky sizes of OpenNGC: the Pleiades as known; the Andromeda Galaxy's newer size differs.
  ASSERT_STREQ(DeepSkyNames[68], "Pleiades");
  EXPECT_EQ(DeepSkyNameData[68][0], 60002);
  EXPECT_EQ(DeepSkyNameData[68][1], 11000);
  EXPECT_EQ(DeepSkyNameData[68][2], 11000);
  EXPECT_EQ(DeepSkyNameData[1][0], 224);
}

TEST(SkyTables, EveryStarHasAPlace) {
  for (int i = 0; i < 259; ++i) {
    EXPECT_GE(NamedStarData[i][1], 0) << NamedStarNames[i];
    EXPECT_LT(NamedStarData[i][1], 1296000000) << NamedStarNames[i];
    EXPECT_LE(std::abs(NamedStarData[i][2]), 324000000) << NamedStarNames[i];
    EXPECT_GT(NamedStarData[i][5], 0) << NamedStarNames[i];
  }
  // A named star through proper motion and apparent place, as the slew window takes it.
  AstronomyState s;
  AstronomyInputs in;
  in.JulianDate = 2460676.5;
  in.SiteLatitude = 48.0;
  UpdateLocalSiderealTime(s, in);
  const auto& sirius = NamedStarData[NamedStarNumber("Sirius") - 1];
  ApplyProperMotion(s, sirius[1] / 3600000.0, sirius[2] / 3600000.0, sirius[3] / 36000000.0, sirius[4] / 36000000.0,
                    2451545.0);
  ComputeApparentPlace(s, s.ResultRightAscension, s.ResultDeclination, sirius[5] / 100.0);
  EXPECT_NEAR(s.ResultRightAscension, 101.56, 0.05);  // about 6h46m in 2025
  EXPECT_NEAR(s.ResultDeclination, -16.74, 0.05);
}

}  // namespace
}  // namespace astrovane::Fundamentals
