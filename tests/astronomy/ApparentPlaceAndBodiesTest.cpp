#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "astronomy/Astronomy.h"
#include "astronomy/Vsop87.h"
#include "tests/astronomy/erfa/ErfaComparison.h"

namespace astrovane::Fundamentals {
namespace {

AstronomyState StateAt(double jd, double latitude = 0.0, double longitude = 0.0) {
  AstronomyState s;
  AstronomyInputs in;
  in.JulianDate = jd;
  in.SiteLatitude = latitude;
  in.SiteLongitude = longitude;
  UpdateLocalSiderealTime(s, in);
  return s;
}

TEST(ProperMotion, EdgeCasesOfTheLinearMotion) {
  auto s = StateAt(2451545.0 - 69.184 / 86400.0);  // T = 0
  ApplyProperMotion(s, 10.0, 20.0, 1e-3, -2e-3, 2451545.0);
  EXPECT_DOUBLE_EQ(s.ResultRightAscension, 10.0);
  EXPECT_DOUBLE_EQ(s.ResultDeclination, 20.0);
  auto later = StateAt(2469807.5);
  ApplyProperMotion(later, 10.0, 20.0, 0.0, 0.0, 2451545.0);
  EXPECT_DOUBLE_EQ(later.ResultRightAscension, 10.0);
  EXPECT_DOUBLE_EQ(later.ResultDeclination, 20.0);
  // At a pole the right ascension does not move.
  ApplyProperMotion(later, 10.0, 90.0, 1e-3, 0.0, 2451545.0);
  EXPECT_DOUBLE_EQ(later.ResultRightAscension, 10.0);
}

TEST(ProperMotion, HighMotionStarsFollowTheRigorousMotion) {
  // mu_alpha cos(dec) is a great-circle rate: without the division by cos(dec) Kapteyn's Star is 47" off in 2025.
  struct Star {
    const char* name;
    double ra, dec, pmRa, pmDec, parallax, rv, tolerance;
  } stars[] = {
      {"Kapteyn's Star", 77.91898, -45.01841, 6505.08, -5730.39, 255.66, 245.5, 1.5},
      {"Barnard's Star", 269.45208, 4.69339, -798.58, 10328.12, 548.31, -110.6, 1.7},
      {"61 Cyg A", 316.72475, 38.74941, 4164.2, 3249.99, 286.0, -65.7, 0.4},
  };
  for (const auto& st : stars) {
    const auto f = testing::CompareProperMotion(st.name, st.ra, st.dec, st.pmRa, st.pmDec, st.parallax, st.rv);
    EXPECT_LT(f.largest, st.tolerance) << f.what;
  }
  // The same motion added to the angle as it stands misses by tens of arcseconds.
  auto s = StateAt(ToJulianDate(2025, 1, 1.0));
  ApplyProperMotion(s, 77.91898, -45.01841, 6505.08 / 3600000.0, 0.0, 2451545.0);
  const double years = 100.0 * s.TimePowers[1];
  const double unmended = 77.91898 + 6505.08 / 3600000.0 * years;
  EXPECT_GT((s.ResultRightAscension - unmended) * std::cos(-45.01841 / DegreesPerRadian) * 3600.0, 40.0);
}

TEST(ApparentPlace, ParallaxFloorAndRanges) {
  auto s = StateAt(2460500.3, 35.0, -100.0);
  ComputeApparentPlace(s, 100.0, 20.0, 0.0);
  const double ra0 = s.ResultRightAscension, dec0 = s.ResultDeclination;
  ComputeApparentPlace(s, 100.0, 20.0, 1e-7);
  EXPECT_EQ(s.ResultRightAscension, ra0);
  EXPECT_EQ(s.ResultDeclination, dec0);
  // Places near RA 0 come back in [0, 360); places near the poles stay within +-90.
  for (double ra : {0.0, 0.0001, 359.9999}) {
    for (double dec : {-89.9999, -45.0, 0.0, 89.9999, 90.0}) {
      ComputeApparentPlace(s, ra, dec, 0.0);
      EXPECT_GE(s.ResultRightAscension, 0.0);
      EXPECT_LT(s.ResultRightAscension, 360.0);
      EXPECT_LE(std::fabs(s.ResultDeclination), 90.0);
    }
  }
}

// The Julian date near jd at which Polaris (or Sigma Octantis) stands at the given hour angle.
double DateAtHourAngle(double jd, double latitude, double longitude, bool north, double hourAngle) {
  const double ra = north ? 37.95 : 317.2, dec = north ? 89.264 : -88.956;
  for (int i = 0; i < 4; ++i) {
    auto s = StateAt(jd, latitude, longitude);
    ComputeApparentPlace(s, ra, dec, 0.0);
    const double h = ReduceDegrees(s.LocalSiderealTime - s.ResultRightAscension - hourAngle + 180.0) - 180.0;
    jd -= h / 360.0 / SiderealDaysPerSolarDay;
  }
  return jd;
}

TEST(PoleStar, ClockPositionAroundThePole) {
  struct Case {
    bool north;
    double latitude, hourAngle, clock;
  } cases[] = {
      {true, 48.0, 0.0, 6.0},     // upper culmination: straight above the pole
      {true, 48.0, 180.0, 0.0},   // lower culmination: straight below
      {true, 48.0, -90.0, 9.0},   // rising, on the east side
      {true, 48.0, 90.0, 3.0},    // setting, on the west side
      {false, -33.0, 0.0, 6.0},
      {false, -33.0, 180.0, 0.0},
  };
  for (const auto& c : cases) {
    const double jd = DateAtHourAngle(2460800.0, c.latitude, 10.0, c.north, c.hourAngle);
    auto s = StateAt(jd, c.latitude, 10.0);
    double clock = -1, distance = -1;
    ComputePoleStarClockPosition(s, c.north, clock, distance);
    double diff = std::fabs(clock - c.clock);
    diff = std::min(diff, 12.0 - diff);
    EXPECT_LT(diff, 0.25) << c.north << " " << c.hourAngle << " clock " << clock;
    EXPECT_GE(clock, 0.0);
    EXPECT_LT(clock, 12.0);
    // Polaris is about 38' from the pole now, Sigma Octantis about an arcdegree.
    EXPECT_NEAR(distance, c.north ? 38.0 : 65.0, c.north ? 4.0 : 8.0) << c.north;
  }
}

TEST(PoleStar, WrongHemisphereStillGivesAClock) {
  // A northern site with the hemisphere flag cleared: Sigma Octantis against a pole below the horizon.
  for (double jd = 2460800.0; jd < 2460801.0; jd += 0.1) {
    auto s = StateAt(jd, 40.0, 0.0);
    double clock = -1, distance = -1;
    ComputePoleStarClockPosition(s, false, clock, distance);
    EXPECT_GE(clock, 0.0);
    EXPECT_LT(clock, 12.0);
    EXPECT_TRUE(std::isfinite(distance));
  }
}

TEST(SolarSystem, BodyNumbersOutsideTheRangeComputeNothing) {
  auto s = StateAt(2460000.5, 10, 10);
  s.ResultRightAscension = 1.0;
  s.ResultDeclination = 2.0;
  s.ResultDistance = 3.0;
  for (int body : {9, -1, 100}) {
    double ra = 5, dec = 5;
    GetSolarSystemBodyPosition(s, body, ra, dec);
    EXPECT_EQ(ra, 0.0);
    EXPECT_EQ(dec, 0.0);
    EXPECT_EQ(s.ResultRightAscension, 1.0);
    EXPECT_EQ(s.ResultDeclination, 2.0);
    EXPECT_EQ(s.ResultDistance, 3.0);
  }
}

TEST(SolarSystem, DistanceUnits) {
  auto s = StateAt(2460000.5, 10, 10);
  double ra = 0, dec = 0;
  GetSolarSystemBodyPosition(s, BodyMoon, ra, dec);
  EXPECT_GT(s.ResultDistance, 350000.0);
  EXPECT_LT(s.ResultDistance, 410000.0);
  EXPECT_EQ(ra, s.ResultRightAscension);
  GetSolarSystemBodyPosition(s, BodySun, ra, dec);
  EXPECT_NEAR(s.ResultDistance, 1.0, 0.02);
  for (int body = 0; body < 7; ++body) {
    GetSolarSystemBodyPosition(s, body, ra, dec);
    EXPECT_GT(s.ResultDistance, 0.2) << body;
    EXPECT_LT(s.ResultDistance, 32.0) << body;
    EXPECT_GE(ra, 0.0);
    EXPECT_LT(ra, 360.0);
  }
}

TEST(SolarSystem, MoonOfMeeusExample47a) {
  // 1992 April 12, 0h TD: lambda 133.167265 (apparent), beta -3.229126 (all 60 latitude terms), 368409.7 km.
  auto s = StateAt(2448724.5 - 69.184 / 86400.0);
  const auto g = GeocentricMoonPosition(s);
  EXPECT_NEAR(g.Distance, 368409.7, 0.2);
  EXPECT_NEAR(g.Longitude * DegreesPerRadian, 133.167265, 2.0 / 3600.0);
  EXPECT_NEAR(g.Latitude * DegreesPerRadian, -3.229126, 20.0 / 3600.0);  // 30 of the 60 latitude rows
}

TEST(SolarSystem, SeriesCacheAndSums) {
  const SeriesTable& table = Vsop87Planets[Vsop87Earth].L;
  const SeriesSoa& a = GetSeries(table);
  EXPECT_EQ(&a, &GetSeries(table));
  EXPECT_EQ(a.Size(), 98);
  EXPECT_EQ(a.A[0], 1.753470457);
  const double tau = 0.0123;
  for (int count : {1, 2, 7, 64}) {
    double expected = 0;
    for (int i = 0; i < count; ++i) expected += a.A[i] * std::cos(a.B[i] + a.C[i] * tau);
    EXPECT_NEAR(a.Sum(0, count, tau), expected, 1e-12) << count;
  }
  EXPECT_DOUBLE_EQ(a.Sum(0, 7, tau), a.Sum(0, 6, tau) + a.A[6] * std::cos(a.B[6] + a.C[6] * tau));
}

TEST(SolarSystem, TopocentricParallaxAgainstVectors) {
  // The Moon seen from a site: the geocentric vector minus the site's vector, in the true equator of date.
  const double latitude = 52.0, longitude = -1.5;
  auto s = StateAt(2460123.3, latitude, longitude);
  const double ra = 123.0, dec = 18.0, distance = 380000.0;
  ApplyTopocentricParallax(s, ra, dec, distance);
  const double u = std::atan(0.99664719 * std::tan(latitude / DegreesPerRadian));
  const double rhoSin = 0.99664719 * std::sin(u), rhoCos = std::cos(u);
  const double lst = s.LocalSiderealTime / DegreesPerRadian;
  const double r = 6378.137;
  double x = distance * std::cos(dec / DegreesPerRadian) * std::cos(ra / DegreesPerRadian) - r * rhoCos * std::cos(lst);
  double y = distance * std::cos(dec / DegreesPerRadian) * std::sin(ra / DegreesPerRadian) - r * rhoCos * std::sin(lst);
  double z = distance * std::sin(dec / DegreesPerRadian) - r * rhoSin;
  EXPECT_NEAR(s.ResultRightAscension, ReduceDegrees(std::atan2(y, x) * DegreesPerRadian), 1e-9);
  EXPECT_NEAR(s.ResultDeclination, std::atan2(z, std::hypot(x, y)) * DegreesPerRadian, 1e-9);
}

TEST(SolarSystem, TheSiteElevationRaisesTheObserver) {
  auto s = StateAt(2460123.3, 52.0, -1.5);
  auto placeAt = [&](double elevation) {
    s.Inputs.SiteElevation = elevation;
    ApplyTopocentricParallax(s, 123.0, 18.0, 380000.0);
    return s.ResultDeclination;
  };
  const double atSeaLevel = placeAt(0.0);
  EXPECT_EQ(placeAt(0.0), atSeaLevel);
  // 1000 m higher: the Moon's parallax grows by about 1000 / 6378137 of itself (a fraction of an arcsecond).
  const double higher = placeAt(1000.0);
  EXPECT_NE(higher, atSeaLevel);
  EXPECT_LT(std::abs(higher - atSeaLevel) * 3600.0, 1.0);
}

}  // namespace
}  // namespace astrovane::Fundamentals
