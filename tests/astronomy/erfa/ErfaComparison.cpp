/*
 * Measures how far the astronomy functions stray from ERFA and returns the largest difference with
 * the date it occurred. Each comparison walks the dates from ComparisonDates, builds a fresh state
 * with StateAt, computes the same quantity on both sides and passes the difference to Record. Sun,
 * Moon and planets meet in the true equator and equinox of date: TrueOfDate rotates ERFA's vectors
 * there and OursOfDate converts our ecliptic positions. ERFA works in radians while our results
 * are mostly in degrees, so conversions sit at every meeting point. Fixed random seeds make the
 * runs repeatable.
 */
#include "tests/astronomy/erfa/ErfaComparison.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "astronomy/Astronomy.h"

namespace astrovane::testing {
namespace F = astrovane::Fundamentals;
namespace {

// TT - UTC held at 32.184 s plus 37 leap seconds for all dates, as the functions under test do.
// Both sides then refer to the same TT; eraAtco13 is the exception, as it derives TT from its own
// leap-second table.
constexpr double kTTMinusUTCDays = 69.184 / 86400.0;
constexpr double kArcsecPerRad = 206264.80624709636;
constexpr double kAuKm = 149597870.7;
// Turns a distance in AU into light time in days, and a velocity in AU per day into a fraction of
// the speed of light.
constexpr double kLightAuPerDay = 173.1446326846693;

// Brings an angle into (-180, 180], so 350 becomes -10 and -190 becomes 170. Both corrections are
// needed because fmod keeps the sign of its argument.
double WrapDegrees(double d) {
  d = std::fmod(d, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

// Keeps the magnitude only, so the sign of the worst difference is lost. On a tie the earlier
// entry stays.
void Record(ErfaFigure& f, double diff, double jd) {
  if (std::fabs(diff) > f.largest) {
    f.largest = std::fabs(diff);
    f.atJulianDate = jd;
  }
}

// A state at jd for a site; earth-orientation values zero unless given.
F::AstronomyState StateAt(double jd, double latitude = 0.0, double longitude = 0.0, double ut1MinusUtc = 0.0) {
  F::AstronomyState s;
  F::AstronomyInputs in;
  in.JulianDate = jd;
  in.SiteLatitude = latitude;
  in.SiteLongitude = longitude;
  in.UT1MinusUTC = ut1MinusUtc;
  F::UpdateLocalSiderealTime(s, in);
  return s;
}

// Geocentric true-of-date RA/Dec (radians) of a GCRS vector.
void TrueOfDate(double tt, const double p[3], double& ra, double& dec, double* distance = nullptr) {
  double rnpb[3][3], q[3];
  // The matrix combines frame bias, precession and nutation, taking GCRS axes to the true equator
  // and equinox of date.
  eraPnm06a(tt, 0.0, rnpb);
  eraRxp(rnpb, const_cast<double*>(p), q);
  // The right ascension comes back between -pi and pi, so callers must compare it through eraSeps
  // or eraAnpm, not by plain subtraction.
  eraC2s(q, &ra, &dec);
  if (distance) *distance = eraPm(q);
}

// Our geocentric ecliptic place of date as true equatorial RA/Dec (radians).
void OursOfDate(F::AstronomyState& s, const F::EclipticPosition& g, double& ra, double& dec) {
  // Longitude comes first here. The call overwrites the state's Result fields, which hold degrees.
  F::EclipticToEquatorialOfDate(s, g.Longitude, g.Latitude);
  ra = s.ResultRightAscension / F::DegreesPerRadian;
  dec = s.ResultDeclination / F::DegreesPerRadian;
}

// Plan94's largest stated errors (1800-2100): heliocentric L, B (arcsec), R (km).
constexpr double kPlan94Error[7][3] = {{7, 1, 500},    {7, 1, 1100},    {26, 1, 9000},   {78, 6, 82000},
                                       {87, 14, 263000}, {86, 7, 661000}, {11, 2, 248000}};

// Both figures come from one sweep, but their largest values may fall on different dates, since
// the allowance changes with distance.
struct PlanetFigures {
  ErfaFigure ratio, arcsec;
};

PlanetFigures MeasurePlanet(int body, int dates) {
  static const char* names[] = {"Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"};
  PlanetFigures out;
  out.ratio = {std::string(names[body]) + " against eraPlan94 (share of the allowance)", 0, "", 0};
  out.arcsec = {std::string(names[body]) + " against eraPlan94", 0, "arcsec", 0};
  // eraPlan94 numbers the planets from 1 and uses 3 for the Earth-Moon barycentre, so bodies 0 and
  // 1 become 1 and 2, while Mars, body 2, becomes 4 and Neptune, body 6, becomes 8.
  const int np = body < 2 ? body + 1 : body + 2;
  for (double jd : ComparisonDates(dates)) {
    const double tt = jd + kTTMinusUTCDays;
    double pvh[2][3], pvb[2][3], pv[2][3], p[3] = {0, 0, 0};
    eraEpv00(tt, 0.0, pvh, pvb);
    double lightTime = 0.0;
    // The first pass gives the geometric distance; the later ones move only the planet back by the
    // light time and leave the Earth at tt. For Neptune, at about 30 AU, the shift is some 0.17
    // days.
    for (int pass = 0; pass < 3; ++pass) {
      eraPlan94(tt - lightTime, 0.0, np, pv);
      for (int i = 0; i < 3; ++i) p[i] = pv[0][i] - pvh[0][i];
      lightTime = eraPm(p) / kLightAuPerDay;
    }
    double raE = 0, decE = 0, delta = 0;
    TrueOfDate(tt, p, raE, decE, &delta);
    auto s = StateAt(jd);
    double raO = 0, decO = 0;
    OursOfDate(s, F::GeocentricPlanetPosition(s, body), raO, decO);
    const double diff = eraSeps(raE, decE, raO, decO) * kArcsecPerRad;
    const double helio = eraPm(pv[0]);
    // Angular errors seen from the Sun grow by helio / delta when seen from the Earth, and the
    // radial error is counted as if it lay wholly across the line of sight. For Mars at helio 1.5
    // and delta 0.5 AU this gives about 78 + 25 + 26 = 129 arcseconds.
    const double allowance = std::hypot(kPlan94Error[body][0], kPlan94Error[body][1]) * helio / delta +
                             kPlan94Error[body][2] / (delta * kAuKm) * kArcsecPerRad + 21.0 + 5.0;
    Record(out.ratio, diff / allowance, jd);
    Record(out.arcsec, diff, jd);
  }
  return out;
}

}  // namespace

std::vector<double> ComparisonDates(int count) {
  std::mt19937_64 rng(20000101);
  std::uniform_real_distribution<double> day(2451545.0, 2470172.0);  // 2000-01-01 .. 2050-12-31
  std::vector<double> out;
  // Counts accepted dates, so rejected draws do not shorten the list. A count of zero gives no
  // dates and leaves a figure at 0.
  while (static_cast<int>(out.size()) < count) {
    const double jd = day(rng);
    int y = 0, m = 0, d = 0;
    double fd = 0;
    eraJd2cal(jd, 0.0, &y, &m, &d, &fd);
    // ERFA stretches the UTC Julian date over a day that ends in a leap second, so the same number
    // would mean another instant there. The possible days and the ones after them are dropped in
    // every year.
    if ((m == 6 && d == 30) || (m == 12 && d == 31) || (m == 7 && d == 1) || (m == 1 && d == 1)) continue;
    out.push_back(jd);
  }
  return out;
}

ErfaFigure CompareSiderealTime(int dates) {
  ErfaFigure f{"local apparent sidereal time against eraGst06a + longitude", 0, "arcsec", 0};
  // A generator of its own keeps the site draws from disturbing the date sequence.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> lon(-180.0, 180.0), lat(-89.0, 89.0), dut(-0.9, 0.9);
  for (double jd : ComparisonDates(dates)) {
    const double longitude = lon(rng), dut1 = dut(rng);
    auto s = StateAt(jd, lat(rng), longitude, dut1);
    // Earth rotation needs UT1 and precession-nutation needs TT, hence two different dates made
    // from one UTC value.
    const double gst = eraGst06a(jd + dut1 / 86400.0, 0.0, jd + kTTMinusUTCDays, 0.0) * F::DegreesPerRadian;
    // Wrapped before scaling: 359.9999 against 0.0001 degrees must count as 0.72 arcseconds, not
    // as nearly a full turn.
    Record(f, WrapDegrees(s.LocalSiderealTime - longitude - gst) * 3600.0, jd);
  }
  return f;
}

ErfaFigure CompareNutationInLongitude(int dates) {
  ErfaFigure f{"nutation in longitude against eraNut06a", 0, "arcsec", 0};
  for (double jd : ComparisonDates(dates)) {
    auto s = StateAt(jd);
    double dpsi = 0, deps = 0;
    eraNut06a(jd + kTTMinusUTCDays, 0.0, &dpsi, &deps);
    // The state holds this nutation in degrees, unlike the obliquities, which are in radians.
    Record(f, s.NutationInLongitude * 3600.0 - dpsi * kArcsecPerRad, jd);
  }
  return f;
}

ErfaFigure CompareNutationInObliquity(int dates) {
  ErfaFigure f{"nutation in obliquity against eraNut06a", 0, "arcsec", 0};
  for (double jd : ComparisonDates(dates)) {
    auto s = StateAt(jd);
    double dpsi = 0, deps = 0;
    eraNut06a(jd + kTTMinusUTCDays, 0.0, &dpsi, &deps);
    // The state's nutation in obliquity is recovered as true minus mean obliquity.
    Record(f, (s.TrueObliquity - s.MeanObliquity - deps) * kArcsecPerRad, jd);
  }
  return f;
}

ErfaFigure CompareMeanObliquity(int dates) {
  ErfaFigure f{"mean obliquity against eraObl06", 0, "rad", 0};
  for (double jd : ComparisonDates(dates)) {
    auto s = StateAt(jd);
    Record(f, s.MeanObliquity - eraObl06(jd + kTTMinusUTCDays, 0.0), jd);
  }
  return f;
}

ErfaFigure CompareApparentPlace(int dates) {
  ErfaFigure f{"apparent place against eraAtco13", 0, "arcsec", 0};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> uni(0.0, 1.0), lon(-180.0, 180.0), lat(-70.0, 70.0), dut(-0.9, 0.9);
  const double parallaxes[] = {0.0, 0.0, 10.0, 150.0, 768.0};
  int n = 0;
  for (double jd : ComparisonDates(dates)) {
    const double ra = 360.0 * uni(rng);
    // The arcsine spreads the stars evenly over the sphere; a uniform declination would crowd them
    // at the poles. A draw of 0.75 gives 30 degrees.
    const double dec = std::asin(2.0 * uni(rng) - 1.0) * F::DegreesPerRadian;
    const double parallax = parallaxes[n++ % 5];
    // Everything is drawn before the Sun test, so a skipped star does not change the values that
    // later dates receive.
    const double latitude = lat(rng), longitude = lon(rng), dut1 = dut(rng);
    // Light deflection is not modelled: keep away from the Sun.
    {
      auto s = StateAt(jd);
      F::ComputeSunPosition(s);
      if (eraSeps(ra / F::DegreesPerRadian, dec / F::DegreesPerRadian, s.ResultRightAscension / F::DegreesPerRadian,
                  s.ResultDeclination / F::DegreesPerRadian) < 30.0 / F::DegreesPerRadian)
        continue;
    }
    auto s = StateAt(jd, latitude, longitude, dut1);
    F::ComputeApparentPlace(s, ra, dec, parallax);
    // Hour angles are compared because eraAtco13 measures its right ascension from the CIO and
    // ours starts at the equinox. No wrapping is needed, as eraSeps uses only sines and cosines of
    // the angle.
    const double hourAngle = s.LocalSiderealTime - s.ResultRightAscension;
    double aob, zob, hob, dob, rob, eo;
    // Parallax goes in as arcseconds, while our function takes milliarcseconds. The zero pressure
    // is what switches refraction off.
    eraAtco13(ra / F::DegreesPerRadian, dec / F::DegreesPerRadian, 0.0, 0.0, parallax / 1000.0, 0.0, jd, 0.0, dut1,
              longitude / F::DegreesPerRadian, latitude / F::DegreesPerRadian, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.55,
              &aob, &zob, &hob, &dob, &rob, &eo);
    // Both hour angles are negated so that they increase eastward like a right ascension; the
    // separation depends on their having the same sign convention.
    Record(f,
           eraSeps(-hob, dob, -hourAngle / F::DegreesPerRadian, s.ResultDeclination / F::DegreesPerRadian) *
               kArcsecPerRad,
           jd);
  }
  return f;
}

ErfaFigure CompareProperMotion(const std::string& star, double ra, double dec, double pmRaCosDec, double pmDec,
                               double parallax, double radialVelocity) {
  ErfaFigure f{"linear proper motion of " + star + " against eraPmsafe", 0, "arcsec", 0};
  const double cosDec = std::cos(dec / F::DegreesPerRadian);
  for (int year = 2000; year <= 2050; year += 5) {
    const double jd = F::ToJulianDate(year, 7, 1.0);
    auto s = StateAt(jd);
    F::ApplyProperMotion(s, ra, dec, pmRaCosDec / 3600000.0, pmDec / 3600000.0, 2451545.0);
    double ra2, dec2, pmr2, pmd2, px2, rv2;
    // eraPmsafe wants the rate of the right ascension itself, so the great-circle motion is
    // divided by cos(dec); at declination 60 that doubles it. Only ERFA receives parallax and
    // radial velocity, so the figure includes the perspective effects that linear motion leaves
    // out.
    eraPmsafe(ra / F::DegreesPerRadian, dec / F::DegreesPerRadian, pmRaCosDec / 1000.0 / cosDec / kArcsecPerRad,
              pmDec / 1000.0 / kArcsecPerRad, parallax / 1000.0, radialVelocity, 2451545.0, 0.0,
              jd + kTTMinusUTCDays, 0.0, &ra2, &dec2, &pmr2, &pmd2, &px2, &rv2);
    Record(f,
           eraSeps(ra2, dec2, s.ResultRightAscension / F::DegreesPerRadian, s.ResultDeclination / F::DegreesPerRadian) *
               kArcsecPerRad,
           jd);
  }
  return f;
}

ErfaPlace ErfaMovePlace(double ra, double dec, double pmRaCosDec, double pmDec, double parallax, double fromEpoch,
                        double toEpoch) {
  const double r = 1.0 / F::DegreesPerRadian;
  const double mas = 1.0 / 1000.0 / kArcsecPerRad;
  double ra2, dec2, pmr2, pmd2, px2, rv2;
  // eraPmsafe substitutes a small minimum parallax when given zero, so a star of unknown distance
  // can be passed with 0.
  eraPmsafe(ra * r, dec * r, pmRaCosDec * mas / std::cos(dec * r), pmDec * mas, parallax / 1000.0, 0.0, fromEpoch,
            0.0, toEpoch, 0.0, &ra2, &dec2, &pmr2, &pmd2, &px2, &rv2);
  // eraAnp brings the right ascension into 0 to 360 degrees.
  return {eraAnp(ra2) * F::DegreesPerRadian, dec2 * F::DegreesPerRadian};
}

ErfaHourAngle ErfaObservedPlace(double ra, double dec, double pmRaCosDec, double pmDec, double parallax, double epoch,
                                double utcJulianDate, double latitude, double longitude) {
  const double r = 1.0 / F::DegreesPerRadian;
  const double mas = 1.0 / 1000.0 / kArcsecPerRad;
  // eraAtco13 takes its place at J2000.0: carry it there first, motion included.
  double ra0, dec0, pmr0, pmd0, px0, rv0;
  eraPmsafe(ra * r, dec * r, pmRaCosDec * mas / std::cos(dec * r), pmDec * mas, parallax / 1000.0, 0.0, epoch, 0.0,
            2451545.0, 0.0, &ra0, &dec0, &pmr0, &pmd0, &px0, &rv0);
  double aob, zob, hob, dob, rob, eo;
  // The motions, parallax and radial velocity go on exactly as eraPmsafe returned them, since both
  // functions use the same units.
  eraAtco13(ra0, dec0, pmr0, pmd0, px0, rv0, utcJulianDate, 0.0, 0.0, longitude * r, latitude * r, 0.0, 0.0, 0.0, 0.0,
            0.0, 0.0, 0.55, &aob, &zob, &hob, &dob, &rob, &eo);
  return {hob * F::DegreesPerRadian, dob * F::DegreesPerRadian};
}

double ErfaSeparation(double ra1, double dec1, double ra2, double dec2) {
  const double r = 1.0 / F::DegreesPerRadian;
  return eraSeps(ra1 * r, dec1 * r, ra2 * r, dec2 * r) * kArcsecPerRad;
}

namespace {
struct MoonFigures {
  ErfaFigure dec{"Moon declination against eraMoon98", 0, "arcsec", 0};
  ErfaFigure ra{"Moon right ascension x cos(dec) against eraMoon98", 0, "arcsec", 0};
  ErfaFigure distance{"Moon distance against eraMoon98", 0, "km", 0};
};
// One sweep fills all three figures; each public Moon function repeats it and keeps one.
MoonFigures MeasureMoon(int dates) {
  MoonFigures m;
  for (double jd : ComparisonDates(dates)) {
    const double tt = jd + kTTMinusUTCDays;
    double pv[2][3];
    eraMoon98(tt, 0.0, pv);
    double raE = 0, decE = 0, distance = 0;
    TrueOfDate(tt, pv[0], raE, decE, &distance);
    auto s = StateAt(jd);
    const auto g = F::GeocentricMoonPosition(s);
    double raO = 0, decO = 0;
    OursOfDate(s, g, raO, decO);
    Record(m.dec, (decO - decE) * kArcsecPerRad, jd);
    // eraAnpm removes a jump at 0h, and cos(dec) turns the coordinate difference into an angle on
    // the sky.
    Record(m.ra, eraAnpm(raO - raE) * std::cos(decE) * kArcsecPerRad, jd);
    Record(m.distance, g.Distance - distance * kAuKm, jd);
  }
  return m;
}
}  // namespace

ErfaFigure CompareMoonDeclination(int dates) { return MeasureMoon(dates).dec; }
ErfaFigure CompareMoonRightAscension(int dates) { return MeasureMoon(dates).ra; }
ErfaFigure CompareMoonDistance(int dates) { return MeasureMoon(dates).distance; }

ErfaFigure CompareSun(int dates) {
  ErfaFigure f{"Sun against eraEpv00 with aberration", 0, "arcsec", 0};
  for (double jd : ComparisonDates(dates)) {
    const double tt = jd + kTTMinusUTCDays;
    double pvh[2][3], pvb[2][3], pnat[3], ppr[3], v[3];
    eraEpv00(tt, 0.0, pvh, pvb);
    // The Sun seen from the Earth is the Earth's heliocentric position reversed.
    double sun[3] = {-pvh[0][0], -pvh[0][1], -pvh[0][2]};
    double distance = 0;
    eraPn(sun, &distance, pnat);
    for (int i = 0; i < 3; ++i) v[i] = pvb[1][i] / kLightAuPerDay;
    // eraAb expects a unit direction, the barycentric velocity in units of light speed, the Sun's
    // distance in AU and the reciprocal Lorentz factor. The Earth's speed of about 1e-4 shifts the
    // Sun by some 20 arcseconds.
    eraAb(pnat, v, distance, std::sqrt(1.0 - eraPdp(v, v)), ppr);
    double raE = 0, decE = 0;
    TrueOfDate(tt, ppr, raE, decE);
    auto s = StateAt(jd);
    double raO = 0, decO = 0;
    OursOfDate(s, F::GeocentricSunPosition(s), raO, decO);
    Record(f, eraSeps(raE, decE, raO, decO) * kArcsecPerRad, jd);
  }
  return f;
}

ErfaFigure ComparePlanet(int body, int dates) { return MeasurePlanet(body, dates).ratio; }
ErfaFigure ComparePlanetArcseconds(int body, int dates) { return MeasurePlanet(body, dates).arcsec; }

}  // namespace astrovane::testing
