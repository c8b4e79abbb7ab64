#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mount/catalog/CatalogDisplay.h"
#include "mount/catalog/CatalogFile.h"
#include "platform/Numbers.h"
#include "tests/astronomy/erfa/ErfaComparison.h"

// The committed Resources/CatalogData.bin against published catalogue values.
namespace astrovane::catalog {
namespace {

constexpr double kArcsec = 1.0 / 3600.0;

// Separation in arcseconds of two places given in degrees.
double Separation(double ra1, double dec1, double ra2, double dec2) {
  const double r = M_PI / 180.0;
  const double c = std::sin(dec1 * r) * std::sin(dec2 * r) + std::cos(dec1 * r) * std::cos(dec2 * r) * std::cos((ra1 - ra2) * r);
  return std::acos(std::min(1.0, c)) / r * 3600.0;
}

double Hms(double h, double m, double s) { return (h + m / 60.0 + s / 3600.0) * 15.0; }
double Dms(int sign, double d, double m, double s) { return sign * (d + m / 60.0 + s / 3600.0); }

// A star of the independent list: KStars' J2000.0 place and motion (degrees; mas/yr, RA motion along the
// great circle).
struct ListStar {
  double ra, dec, pmRa, pmDec;
};

double Field(const std::string& line, std::size_t at, std::size_t length) {
  auto v = num::ParseDouble(line.substr(at, length));
  EXPECT_TRUE(v) << line;
  return v.value_or(0.0);
}

// Hipparcos number -> place, from the committed extract (fixed columns as KStars writes them).
std::map<int, ListStar> ReadIndependentList() {
  std::map<int, ListStar> out;
  std::ifstream in(AV_FAST_STARS_LIST);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const int hip = static_cast<int>(Field(line, 0, 6));
    const double ra = Hms(Field(line, 7, 2), Field(line, 9, 2), Field(line, 11, 5));
    const double dec = Dms(line[17] == '-' ? -1 : 1, Field(line, 18, 2), Field(line, 20, 2), Field(line, 22, 4));
    out[hip] = {ra, dec, Field(line, 27, 9), Field(line, 36, 9)};
  }
  return out;
}

// The eleven fast stars whose source place was already near the catalogue epoch and that were once
// moved back a second time (61 Cyg A, 40 Eri A, Groombridge 1830, ...).
constexpr int kOnceMovedTwice[] = {104214, 19849, 57939, 114046, 105090, 12114, 91768, 84405, 114962, 98679, 71006};

class CatalogDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::filesystem::file_size(AV_CATALOG_DATA_FILE), static_cast<std::uintmax_t>(kCompleteFileSize));
    file.OpenPath(AV_CATALOG_DATA_FILE);
  }
  CatalogFile file;
};

TEST_F(CatalogDataTest, DeepSkyObjects) {
  struct Case {
    const char* name;
    int record;
    std::int64_t section;
    double ra, dec, tolerance;  // J2000, degrees; arcseconds
  };
  const Case cases[] = {
      {"M31 = NGC 224", 224, kDeepSkyOffset, Hms(0, 42, 44.3), Dms(1, 41, 16, 9), 5},
      {"NGC 7840", 7840, kDeepSkyOffset, Hms(0, 7, 8.8), Dms(1, 8, 23, 0.6), 5},
      {"IC 5386", kNgcCount + 5386, kDeepSkyOffset, Hms(0, 6, 28.5), Dms(-1, 3, 42, 58), 10},
      {"PGC 2 = UGC 12889", 2, kPgcOffset, Hms(0, 0, 1.7), Dms(1, 47, 16, 28), 10},
      {"Abell 1656, the Coma cluster", 1656, kAbellOffset, Hms(12, 59, 48.7), Dms(1, 27, 58, 50), 60},
      {"Abell 426, the Perseus cluster", 426, kAbellOffset, Hms(3, 19, 47.2), Dms(1, 41, 30, 47), 60},
  };
  for (const auto& c : cases) {
    auto place = file.ReadDeepSkyRecord(c.record, c.section);
    ASSERT_TRUE(place) << c.name;
    EXPECT_LT(Separation(place->RightAscension, place->Declination, c.ra, c.dec), c.tolerance) << c.name;
  }
  auto m31 = file.ReadDeepSkyRecord(224, kDeepSkyOffset);
  EXPECT_NEAR(m31->MagnitudeByte / 10.0, 4.4, 0.15);
}

TEST_F(CatalogDataTest, IndexLists) {
  auto m31 = file.ReadIndexEntry(CatalogIndexList::Messier, 31);
  ASSERT_TRUE(m31);
  EXPECT_FALSE(m31->InProgram);
  EXPECT_EQ(m31->Value, 224);
  auto m45 = file.ReadIndexEntry(CatalogIndexList::Messier, 45);  // the Pleiades: in-program object 2
  ASSERT_TRUE(m45);
  EXPECT_TRUE(m45->InProgram);
  EXPECT_EQ(m45->Value, 2);
  auto c9 = file.ReadIndexEntry(CatalogIndexList::Caldwell, 9);  // the Cave Nebula: in-program object 20
  ASSERT_TRUE(c9);
  EXPECT_TRUE(c9->InProgram);
  EXPECT_EQ(c9->Value, 20);
  auto c14 = file.ReadIndexEntry(CatalogIndexList::Caldwell, 14);  // the Double Cluster, NGC 869
  ASSERT_TRUE(c14);
  EXPECT_EQ(c14->Value, 869);
  // More of the lists against the usual identifications.
  struct Entry {
    CatalogIndexList list;
    int number;
    bool inProgram;
    int value;
  };
  const Entry entries[] = {
      {CatalogIndexList::Messier, 1, false, 1952},         {CatalogIndexList::Messier, 42, false, 1976},
      {CatalogIndexList::Messier, 102, false, 5866},       {CatalogIndexList::Messier, 24, false, kNgcCount + 4715},
      {CatalogIndexList::Messier, 8, true, 0},             {CatalogIndexList::Messier, 40, true, 1},
      {CatalogIndexList::Messier, 110, false, 205},        {CatalogIndexList::Caldwell, 41, true, 4},
      {CatalogIndexList::Caldwell, 99, true, 5},           {CatalogIndexList::Caldwell, 1, false, 188},
      {CatalogIndexList::Caldwell, 106, false, 104},       {CatalogIndexList::Herschel400, 400, false, 7814},
  };
  for (const auto& e : entries) {
    auto ref = file.ReadIndexEntry(e.list, e.number);
    ASSERT_TRUE(ref) << e.number;
    EXPECT_EQ(ref->InProgram, e.inProgram) << static_cast<int>(e.list) << " " << e.number;
    EXPECT_EQ(ref->Value, e.value) << static_cast<int>(e.list) << " " << e.number;
  }
  auto h1 = file.ReadIndexEntry(CatalogIndexList::Herschel400, 1);
  ASSERT_TRUE(h1);
  EXPECT_EQ(h1->Value, 40);
  for (int n = 1; n <= 400; ++n) EXPECT_TRUE(file.ReadIndexEntry(CatalogIndexList::Herschel400, n)) << n;
  for (int n = 1; n <= 110; ++n) EXPECT_TRUE(file.ReadIndexEntry(CatalogIndexList::Messier, n)) << n;
  for (int n = 1; n <= 109; ++n) EXPECT_TRUE(file.ReadIndexEntry(CatalogIndexList::Caldwell, n)) << n;
}

// The star section holds places at the Hipparcos epoch J1991.25: these are the catalogue's own values.
// The stars move 0.4" (Polaris) to 90" (Barnard's Star) between J1991.25 and J2000, so a place left at
// J2000 fails by far. Tau Ceti is one of the stars the source kept near the catalogue epoch, 0.7" along
// its track from it; its place comes from the J2000 list and is good to the list's 0.1".
TEST_F(CatalogDataTest, HipparcosStarsAtTheCatalogueEpoch) {
  struct Case {
    const char* name;
    int hip;
    double ra, dec, pmRa, pmDec, parallax, magnitude;  // degrees, mas/yr, mas, V
    double tolerance;                                  // arcseconds
  };
  const Case cases[] = {
      {"Sirius", 32349, 101.28854105, -16.71314306, -546.01, -1223.08, 379.21, -1.44, 0.06},
      {"Vega", 91262, 279.23410832, 38.78299311, 201.02, 287.46, 128.93, 0.03, 0.06},
      {"Barnard's Star", 87937, 269.45402305, 4.66828815, -797.84, 10326.93, 549.01, 9.54, 0.06},
      {"Polaris", 11767, 37.94614689, 89.26413805, 44.22, -11.74, 7.56, 1.97, 0.06},
      {"Tau Ceti", 8102, 26.02136459, -15.93955572, -1721.82, 854.07, 274.17, 3.49, 0.15},
  };
  for (const auto& c : cases) {
    auto star = file.ReadHipparcosStar(c.hip);
    ASSERT_TRUE(star) << c.name;
    EXPECT_LT(Separation(star->RightAscension, star->Declination, c.ra, c.dec), c.tolerance) << c.name;
    // The source's motions come from a later reduction: a few mas/yr, 0.5% for Barnard's Star.
    EXPECT_NEAR(star->ProperMotionRa * kMasPerDegree, c.pmRa, std::max(3.0, 0.005 * std::fabs(c.pmRa))) << c.name;
    EXPECT_NEAR(star->ProperMotionDec * kMasPerDegree, c.pmDec, std::max(3.0, 0.005 * std::fabs(c.pmDec))) << c.name;
    EXPECT_NEAR(star->Parallax, c.parallax, 2.0) << c.name;
    EXPECT_NEAR(star->Magnitude, c.magnitude, 0.1) << c.name;
  }
  // Proxima Centauri's parallax is above the plain code range.
  auto proxima = file.ReadHipparcosStar(70890);
  ASSERT_TRUE(proxima);
  EXPECT_DOUBLE_EQ(proxima->Parallax, 771.64);
  // Hipparcos numbers without a star.
  EXPECT_FALSE(file.ReadHipparcosStar(672));
  EXPECT_FALSE(file.ReadHipparcosStar(kHipparcosCount + 1));
}

// Every star of the list (all that move 3" or more in the 8.75 years and that KStars places precisely),
// carried from the file's J1991.25 to J2000.0 along the file's own motion, lands on KStars' J2000.0 place.
// A place left at the wrong epoch misses by its whole motion, 3" and more.
TEST_F(CatalogDataTest, FastStarsMeetAnIndependentJ2000List) {
  const auto list = ReadIndependentList();
  ASSERT_GT(list.size(), 900u);
  double largest = 0.0;
  int largestHip = 0;
  for (const auto& [hip, ref] : list) {
    const auto star = file.ReadHipparcosStar(hip);
    ASSERT_TRUE(star) << "HIP " << hip;
    const double pmRa = star->ProperMotionRa * kMasPerDegree, pmDec = star->ProperMotionDec * kMasPerDegree;
    EXPECT_GE(8.75 * std::hypot(pmRa, pmDec), 2990.0) << "HIP " << hip;
    const auto at2000 = testing::ErfaMovePlace(star->RightAscension, star->Declination, pmRa, pmDec, star->Parallax,
                                               kHipparcosEpoch, 2451545.0);
    const double miss = testing::ErfaSeparation(at2000.rightAscension, at2000.declination, ref.ra, ref.dec);
    EXPECT_LT(miss, 2.0) << "HIP " << hip;
    if (miss > largest) largest = miss, largestHip = hip;
  }
  // The list has no precise KStars place for the other fast stars of the file (Barnard's Star among them).
  int fast = 0;
  for (int hip = 1; hip <= kHipparcosCount; ++hip) {
    const auto star = file.ReadHipparcosStar(hip);
    if (star && 8.75 * std::hypot(star->ProperMotionRa, star->ProperMotionDec) * kMasPerDegree >= 3000.0) ++fast;
  }
  std::printf("largest miss at J2000.0: %.2f\" (HIP %d) over the %zu listed of %d fast stars\n", largest, largestHip,
              list.size(), fast);
}

// The eleven at the catalogue epoch against the list carried back along its own motion, and the place
// their goto sends against ERFA's apparent place of the list's J2000.0 place. That place moves with the
// file's motion: the two reductions of Hipparcos differ by up to 0.1"/yr for these stars (HIP 98679),
// 2.5" by 2025, which no stored place can mend.
TEST_F(CatalogDataTest, StarsOnceMovedTwiceAreAtTheCatalogueEpoch) {
  const auto list = ReadIndependentList();
  struct Site {
    double julianDate, latitude, longitude;
  };
  const Site sites[] = {{2460676.5, 48.0, 11.0}, {2461200.25, -33.9, 151.2}, {2469994.75, 31.7, -110.9}};
  double largestGotoMiss = 0.0;
  for (int hip : kOnceMovedTwice) {
    ASSERT_TRUE(list.count(hip)) << "HIP " << hip;
    const auto& ref = list.at(hip);
    const auto star = file.ReadHipparcosStar(hip);
    ASSERT_TRUE(star) << "HIP " << hip;
    const auto at1991 = testing::ErfaMovePlace(ref.ra, ref.dec, ref.pmRa, ref.pmDec, star->Parallax, 2451545.0,
                                               kHipparcosEpoch);
    EXPECT_LT(testing::ErfaSeparation(star->RightAscension, star->Declination, at1991.rightAscension,
                                      at1991.declination),
              1.0)
        << "HIP " << hip;

    for (const auto& site : sites) {
      Fundamentals::AstronomyInputs inputs;
      inputs.JulianDate = site.julianDate;
      inputs.SiteLatitude = site.latitude;
      inputs.SiteLongitude = site.longitude;
      Fundamentals::AstronomyState state;
      const auto shown = ShowCatalogObject(file, HipparcosCatalog, std::to_string(hip), DisplayTexts{}, inputs, state);
      ASSERT_TRUE(shown.Target) << "HIP " << hip;
      const auto seen = testing::ErfaObservedPlace(ref.ra, ref.dec, star->ProperMotionRa * kMasPerDegree,
                                                   star->ProperMotionDec * kMasPerDegree, star->Parallax, 2451545.0,
                                                   site.julianDate, site.latitude, site.longitude);
      // Compared as hour angles, as the goto's right ascension is of the site's sidereal time.
      const double hourAngle = state.LocalSiderealTime - shown.Target->RightAscension;
      const double miss = testing::ErfaSeparation(-seen.hourAngle, seen.declination, -hourAngle,
                                                  shown.Target->Declination);
      EXPECT_LT(miss, 1.0) << "HIP " << hip << " at JD " << site.julianDate;
      largestGotoMiss = std::max(largestGotoMiss, miss);
    }
  }
  std::printf("largest goto miss of the eleven: %.2f\"\n", largestGotoMiss);
}

TEST_F(CatalogDataTest, ConstellationCentres) {
  auto andromeda = file.ReadConstellationCentre(1);
  ASSERT_TRUE(andromeda);
  EXPECT_NEAR(andromeda->RightAscension, Hms(1, 20, 0), kArcsec);
  EXPECT_NEAR(andromeda->Declination, 41.0, kArcsec);
  auto vulpecula = file.ReadConstellationCentre(88);
  ASSERT_TRUE(vulpecula);
  EXPECT_NEAR(vulpecula->Declination, 24.0, kArcsec);
}

TEST_F(CatalogDataTest, ObjectsAsTheWindowShowsThem) {
  Fundamentals::AstronomyInputs inputs;
  inputs.JulianDate = 2460676.5;  // 2025-01-01
  inputs.SiteLatitude = 48.0;
  Fundamentals::AstronomyState state;
  DisplayTexts texts;
  auto m31 = ShowCatalogObject(file, MessierCatalog, "31", texts, inputs, state);
  EXPECT_EQ(m31.Name, "Messier 31");
  EXPECT_EQ(m31.Magnitude, "4.400");
  ASSERT_TRUE(m31.Target);
  // Precession moves it about 0.3 degrees in right ascension over 25 years.
  EXPECT_NEAR(m31.Target->RightAscension, Hms(0, 42, 44.3), 0.5);
  EXPECT_NEAR(m31.Target->Declination, Dms(1, 41, 16, 9), 0.2);

  auto sirius = ShowCatalogObject(file, HipparcosCatalog, "32349", texts, inputs, state);
  EXPECT_EQ(sirius.MultiFunction, "8.601 light year");
  ASSERT_TRUE(sirius.Target);
  EXPECT_NEAR(sirius.Target->Declination, Dms(-1, 16, 42, 58), 0.05);

  auto empty = ShowCatalogObject(file, HipparcosCatalog, "672", texts, inputs, state);
  EXPECT_EQ(empty.Name, "HIP 672");
  EXPECT_TRUE(empty.NoData);
  auto c99 = ShowCatalogObject(file, CaldwellCatalog, "99", texts, inputs, state);  // the Coalsack
  EXPECT_EQ(c99.Magnitude, "No Data");
  EXPECT_TRUE(c99.Target);
}

}  // namespace
}  // namespace astrovane::catalog
