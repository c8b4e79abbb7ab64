/*
 * Checks the time, sidereal-time, coordinate and refraction functions against hand-worked values,
 * closed formulas and round trips. The tests share no objects: each builds its own AstronomyState
 * where it needs one. Site-dependent tests mostly get theirs from StateAt, which stores the inputs
 * and runs UpdateLocalSiderealTime, because the horizontal transforms read the site and sidereal
 * time from it. Transforms write their answers into the state's Result fields, so a second call
 * overwrites the first one's answer. Horizontal transforms work in degrees, the ecliptic ones
 * tested here in radians.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "astronomy/Astronomy.h"

namespace astrovane::Fundamentals {
namespace {

AstronomyState StateAt(double jd, double latitude, double longitude, double xp = 0, double yp = 0, double dut1 = 0) {
  AstronomyState s;
  AstronomyInputs in;
  in.JulianDate = jd;
  in.SiteLatitude = latitude;
  in.SiteLongitude = longitude;
  in.PolarMotionX = xp;
  in.PolarMotionY = yp;
  in.UT1MinusUTC = dut1;
  UpdateLocalSiderealTime(s, in);
  return s;
}

TEST(JulianDate, CalendarDates) {
  struct Case {
    int year, month;
    double day, jd;
  } cases[] = {
      {2000, 1, 1.5, 2451545.0},  {1582, 10, 15, 2299160.5}, {1582, 10, 4, 2299149.5},  // no Julian-calendar switch
      {1957, 10, 4.81, 2436116.31}, {2024, 2, 29.0, 2460369.5}, {1999, 1, 1.0, 2451179.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ToJulianDate(c.year, c.month, c.day), c.jd) << c.year << "-" << c.month;
}

TEST(JulianDate, IntegerOverflowIsAnError) {
  EXPECT_THROW(ToJulianDate(std::numeric_limits<int>::max(), 6, 1.0), std::overflow_error);
  EXPECT_THROW(ToJulianDate(std::numeric_limits<int>::min(), 1, 1.0), std::overflow_error);
  EXPECT_THROW(ToJulianDate(2000, std::numeric_limits<int>::max(), 1.0), std::overflow_error);
  EXPECT_NO_THROW(ToJulianDate(1000000, 6, 1.0));
}

TEST(TimeArguments, FixedTTOffsetAndPowers) {
  AstronomyState s;
  // The functions add a fixed 69.184 s to UTC to get TT, so starting that much before J2000.0 must
  // land on T = 0.
  UpdateTimeArguments(s, 2451545.0 - 69.184 / 86400.0);
  EXPECT_NEAR(s.TimePowers[1], 0.0, 1e-15);
  UpdateTimeArguments(s, 2451545.0 + 36525.0);
  const double t = (36525.0 + 69.184 / 86400.0) / 36525.0;
  EXPECT_DOUBLE_EQ(s.TimePowers[0], 1.0);
  // T is kept to 15 significant digits before its tenth and its powers are formed.
  EXPECT_EQ(s.JulianMillennia, 0.100000002192309);
  EXPECT_EQ(s.TimePowers[1], 1.00000002192309);
  // Rounding shifts T by at most 5e-15, about 2.5e-14 in the fifth power, so 1e-13 leaves room for
  // it.
  for (int i = 1; i < 6; ++i) EXPECT_NEAR(s.TimePowers[i], std::pow(t, i), 1e-13);
}

TEST(SiderealTime, ReductionUsesFloor) {
  EXPECT_DOUBLE_EQ(ReduceDegrees(-10.0), 350.0);
  EXPECT_DOUBLE_EQ(ReduceDegrees(725.0), 5.0);
  EXPECT_DOUBLE_EQ(ReduceDegrees(360.0), 0.0);
  // Adding 360 to -1e-300 rounds to exactly 360.0 in a double, so the reduction must handle that
  // case to keep its result below 360.
  EXPECT_LT(ReduceDegrees(-1e-300), 360.0);
}

TEST(SiderealTime, OffsetGivesTheSiderealTimeOfALaterDate) {
  const double jd = 2460676.25;
  auto s = StateAt(jd, 48.0, 11.5);
  EXPECT_DOUBLE_EQ(UpdateLocalSiderealTime(s, s.Inputs), s.SiderealOffset);
  // The product is near 8.9e8 degrees, where neighbouring doubles lie about 1.2e-7 apart, so a
  // tighter tolerance than 1e-6 would soon test rounding only.
  EXPECT_NEAR(ReduceDegrees(s.SiderealOffset + jd * 360.0 * SiderealDaysPerSolarDay), s.LocalSiderealTime, 1e-6);
  // Ten minutes on, without nutation: the sidereal time moves on by the sidereal rate.
  auto later = StateAt(jd + 600.0 / 86400.0, 48.0, 11.5);
  const double predicted = ReduceDegrees(s.SiderealOffset + (jd + 600.0 / 86400.0) * 360.0 * SiderealDaysPerSolarDay);
  EXPECT_NEAR(predicted, later.LocalSiderealTime, 1e-5);
}

TEST(SiderealTime, UT1MinusUTCTurnsTheEarth) {
  auto a = StateAt(2460000.5, 10, 20, 0, 0, 0.0);
  auto b = StateAt(2460000.5, 10, 20, 0, 0, 0.5);
  // Adding 180 before the reduction and taking it off afterwards puts the difference between -180
  // and 180, even if the two times straddle 0. Half a second of UT1 is about 0.00209 degrees.
  EXPECT_NEAR(ReduceDegrees(b.LocalSiderealTime - a.LocalSiderealTime + 180) - 180,
              0.5 / 86400.0 * 360.0 * SiderealDaysPerSolarDay, 1e-6);  // the Julian date's resolution
}

TEST(PolarMotion, SiteCorrection) {
  AstronomyState s;
  double lat = 0, lon = 0;
  s.Inputs.SiteLatitude = 50.0;
  s.Inputs.SiteLongitude = 8.0;
  GetPolarMotionCorrectedSite(s, lat, lon);
  EXPECT_EQ(lat, 50.0);
  EXPECT_EQ(lon, 8.0);

  s.Inputs.PolarMotionX = 0.2;
  s.Inputs.PolarMotionY = 0.35;
  GetPolarMotionCorrectedSite(s, lat, lon);
  const double x = 0.2 / ArcsecondsPerRadian, y = 0.35 / ArcsecondsPerRadian, l = 8.0 / DegreesPerRadian;
  // Doubles near 50 are about 7e-15 apart, so 1e-15 accepts only the identical value. Reordering
  // the arithmetic here or in the function can fail the test.
  EXPECT_NEAR(lat, 50.0 + (x * std::cos(l) - y * std::sin(l)) * DegreesPerRadian, 1e-15);
  EXPECT_NEAR(lon, 8.0 + (x * std::sin(l) + y * std::cos(l)) * std::tan(50.0 / DegreesPerRadian) * DegreesPerRadian,
              1e-15);

  // The tangent of 90 degrees comes out as a huge finite number in floating point, so the
  // correction must be skipped at both poles, not merely computed.
  for (double pole : {90.0, -90.0}) {
    s.Inputs.SiteLatitude = pole;
    GetPolarMotionCorrectedSite(s, lat, lon);
    EXPECT_EQ(lon, 8.0) << pole;  // no longitude correction at a pole
  }
}

TEST(Transforms, EquatorialToHorizontalEdgeCases) {
  auto s = StateAt(2460000.5, 40.0, 0.0);
  // On the meridian the altitude is 90 - |40 - dec|, so declinations 10 and 70 both give 60 and
  // only the azimuth tells them apart. Azimuth runs from north through east.
  struct Case {
    double hourAngle, dec, altitude, azimuth;
  } cases[] = {
      {0.0, 10.0, 60.0, 180.0},      // meridian, south of the zenith
      {0.0, 70.0, 60.0, 360.0},      // meridian, north of the zenith: 360, not 0
      {0.0, 90.0, 40.0, 0.0},        // the pole
      {37.0, 90.0, 40.0, 0.0},
      {0.0, -90.0, -40.0, 180.0},
      {0.0, 89.9999, 40.0001, 180.0},  // exactly at the threshold
      {90.0, 0.0, 0.0, 270.0},       // west
      {-90.0, 0.0, 0.0, 90.0},       // east
  };
  for (const auto& c : cases) {
    EquatorialToHorizontal(s, c.hourAngle, c.dec);
    EXPECT_NEAR(s.ResultAltitude, c.altitude, 1e-9) << c.hourAngle << " " << c.dec;
    EXPECT_NEAR(s.ResultAzimuth, c.azimuth, 1e-9) << c.hourAngle << " " << c.dec;
  }
}

TEST(Transforms, HorizontalToEquatorial) {
  auto s = StateAt(2460000.5, -33.0, 151.0);
  // At the zenith the azimuth has no meaning, so 123 is arbitrary: the right ascension must equal
  // the sidereal time and the declination the latitude.
  HorizontalToEquatorial(s, 90.0, 123.0);
  EXPECT_DOUBLE_EQ(s.ResultRightAscension, s.LocalSiderealTime);
  EXPECT_NEAR(s.ResultDeclination, -33.0, 1e-12);

  // Round trip through both transforms.
  for (double ha : {-150.0, -60.0, 10.0, 100.0}) {
    for (double dec : {-80.0, -20.0, 0.0, 45.0}) {
      EquatorialToHorizontal(s, ha, dec);
      HorizontalToEquatorial(s, s.ResultAltitude, s.ResultAzimuth);
      EXPECT_NEAR(ReduceDegrees(s.LocalSiderealTime - s.ResultRightAscension - ha + 180.0) - 180.0, 0.0, 1e-9);
      EXPECT_NEAR(s.ResultDeclination, dec, 1e-9);
    }
  }
}

TEST(Transforms, EclipticRoundTrip) {
  AstronomyState s;
  const double eps = 23.44 / DegreesPerRadian;
  EquatorialToEcliptic(s, 1.2, 0.3, eps);
  const double beta = s.ResultEclipticLatitude, lambda = s.ResultEclipticLongitude;
  // The latitude goes in before the longitude here, the reverse of the order in which
  // EquatorialToEcliptic takes its longitude-like angle first.
  EclipticToEquatorial(s, beta, lambda, eps);
  EXPECT_NEAR(s.ResultRightAscension, 1.2, 1e-14);
  EXPECT_NEAR(s.ResultDeclination, 0.3, 1e-14);
  // The equinox stays; the ecliptic pole is at RA 270, dec 90 - eps.
  EquatorialToEcliptic(s, 0.0, 0.0, eps);
  EXPECT_NEAR(s.ResultEclipticLongitude, 0.0, 1e-15);
  EclipticToEquatorial(s, 3.14159265358979323846 / 2, 0.0, eps);
  EXPECT_NEAR(s.ResultDeclination, 3.14159265358979323846 / 2 - eps, 1e-14);
}

TEST(Refraction, BandFormula) {
  // Below the band the lift is a constant 0.574175 degrees, and above 90 the result is capped.
  EXPECT_DOUBLE_EQ(TrueToApparentAltitude(-1.0, 10, 101325), -0.425825);
  EXPECT_DOUBLE_EQ(TrueToApparentAltitude(95.0, 10, 101325), 90.0);
  EXPECT_NEAR((TrueToApparentAltitude(45.0, 10, 101325) - 45.0) * 3600.0, 58.0, 1.0);
  EXPECT_NEAR((TrueToApparentAltitude(0.0, 10, 101325) - 0.0) * 60.0, 29.0, 1.0);
  // Never above 90, and more refraction in colder, denser air.
  for (double h = -0.6; h <= 90.0; h += 0.01) {
    EXPECT_LE(TrueToApparentAltitude(h, 10, 101325), 90.0);
  }
  EXPECT_GT(TrueToApparentAltitude(10.0, -10, 101325), TrueToApparentAltitude(10.0, 30, 101325));
}

TEST(Refraction, ConstantModel) {
  EXPECT_DOUBLE_EQ(ObservedToTrueAltitude(91.0, 10, 101325, 0.5, 0.55), 90.0);
  // About a minute of arc at 45 degrees, and the band formula undoes it to within a few arcseconds.
  const double trueAltitude = ObservedToTrueAltitude(45.0, 10, 101325, 0.5, 0.55);
  // The difference is taken the other way round than in BandFormula, since the observed altitude
  // is the higher one.
  EXPECT_NEAR((45.0 - trueAltitude) * 3600.0, 58.0, 2.0);
  EXPECT_NEAR(TrueToApparentAltitude(trueAltitude, 10, 101325), 45.0, 3.0 / 3600.0);
}

}  // namespace
}  // namespace astrovane::Fundamentals
