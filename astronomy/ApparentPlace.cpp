/*
 * Turns catalogue star places into the places seen from the site at the state's moment, and sets
 * the pole star against the refracted pole on a clock face. The steps hand values on through the
 * result fields of AstronomyState, so a later call overwrites them and whatever is still needed
 * must be copied first. Time powers, nutation, obliquities and sidereal time must already be in
 * the state. Units change on the way: the entry points take degrees, while PrecessFromJ2000 and
 * the ecliptic conversions work in radians.
 */
#include <algorithm>
#include <cmath>

#include "astronomy/Astronomy.h"

namespace astrovane::Fundamentals {
namespace {
constexpr double kKmPerSecondPerAuPerYear = 4.740571861802124;
// The factor above times the 206264.8 AU in a parsec; dividing km/s by it gives parsecs per year.
constexpr double kKmPerSecondPerParsecPerYear = 977813.1365750519;

double Rad(double degrees) { return degrees / DegreesPerRadian; }
double Deg(double radians) { return radians * DegreesPerRadian; }

// IAU 2006 precession angles zeta_A, z_A, theta_A (arcseconds, T^0 .. T^5).
constexpr double kPrecession[3][6] = {
    {2.650545, 2306.083227, 0.2988499, 0.01801828, -0.000005971, -0.0000003173},
    {-2.650545, 2306.077181, 1.0927348, 0.01826837, -0.000028596, -0.0000002904},
    {0.0, 2004.191903, -0.4294934, -0.04182264, -0.000007089, -0.0000001274},
};

// Units are those ApplySpaceMotion and ComputeApparentPlace take: degrees, arcsec/yr, parsecs,
// km/s and milliarcseconds. The parallax is 1000 / distance, so change both together.
struct PoleStar {
  double ra, dec, pmRa, pmDec, distance, radialVelocity, parallax;
};
constexpr PoleStar kPolaris{37.95228070330167, 89.26410229981501, 0.0445, -0.0119,
                            137.232846795851, -20.812103343602143, 7.286885198028504};
constexpr PoleStar kSigmaOctantis{317.19526486458614, -88.95649953630917, 0.02632259290107902, 0.004720700361483194,
                                  90.08622371450132, 9.639548, 11.100476396581694};

// Refraction used by the polar scope, 10 degrees C and 101325 Pa.
double RefractForPolarScope(double a) {
  if (a > 90.0) return 90.0;
  const double a1 = TrueToApparentAltitude(a, 10.0, 101325.0);
  // Low altitudes, negative ones included, keep the band formula's value without the correction
  // step.
  if (a <= 19.88695) return a1;
  // One step that makes the constant model take the refracted altitude back to the true one.
  const double ar = a1 - (ObservedToTrueAltitude(a1, 10.0, 101325.0, 0.5, 0.55) - a);
  // If 40 degrees refracts to 40.020 and the model takes that back to 40.001, the result is
  // 40.019. The cap keeps it from passing the zenith.
  return std::min(ar, 90.0);
}
}  // namespace

// Moves the star in a straight line through space: position in parsecs plus velocity times years,
// then back to angles. This stays sound close to a pole, where adding rates to the angles would
// not. The distance must be above zero, as it scales both the position and the sideways velocity.
void ApplySpaceMotion(AstronomyState& state, double rightAscension, double declination, double properMotionRa,
                      double properMotionDec, double distance, double radialVelocity) {
  const double a = Rad(rightAscension), d = Rad(declination);
  const double va = distance * properMotionRa * kKmPerSecondPerAuPerYear;
  const double vd = distance * properMotionDec * kKmPerSecondPerAuPerYear;
  const double x0 = distance * std::cos(d) * std::cos(a);
  const double y0 = distance * std::cos(d) * std::sin(a);
  const double z0 = distance * std::sin(d);
  const double vr = radialVelocity;
  const double xd =
      (vr * std::cos(d) * std::cos(a) - va * std::sin(a) - vd * std::sin(d) * std::cos(a)) / kKmPerSecondPerParsecPerYear;
  const double yd =
      (va * std::cos(a) + vr * std::cos(d) * std::sin(a) - vd * std::sin(d) * std::sin(a)) / kKmPerSecondPerParsecPerYear;
  const double zd = (vd * std::cos(d) + vr * std::sin(d)) / kKmPerSecondPerParsecPerYear;
  const double t = 100.0 * state.TimePowers[1];
  const double x = x0 + t * xd, y = y0 + t * yd, z = z0 + t * zd;
  // atan2 gives a right ascension of 317.2 degrees as -42.8. ComputeApparentPlace accepts that,
  // since it uses the angle only in sines and cosines and reduces its own result.
  state.ResultRightAscension = Deg(std::atan2(y, x));
  state.ResultDeclination = Deg(std::atan(z / std::sqrt(x * x + y * y)));
}

void ApplyProperMotion(AstronomyState& state, double rightAscension, double declination, double properMotionRa,
                       double properMotionDec, double epoch) {
  // Years from the epoch to J2000.0 plus years from there to the moment: epoch 2448349.0625 gives
  // 8.75, and T = 0.25 adds 25, so 33.75.
  const double t = 100.0 * state.TimePowers[1] + (2451545.0 - epoch) / 365.25;
  // The catalogue's RA motion is a great-circle rate (mu_alpha cos dec): the angle moves 1/cos dec faster.
  const double cosDec = std::cos(Rad(declination));
  const double raRate = std::fabs(cosDec) > 1e-12 ? properMotionRa / cosDec : 0.0;
  // Neither angle is reduced, so the right ascension can leave [0, 360).
  state.ResultRightAscension = rightAscension + raRate * t;
  state.ResultDeclination = declination + properMotionDec * t;
}

// Rotates by zeta, theta and z. The constant terms of zeta and z are opposite, so at T = 0, where
// theta is zero, they cancel and the place is unchanged.
void PrecessFromJ2000(AstronomyState& state) {
  double angles[3];
  for (int i = 0; i < 3; ++i) {
    double s = 0.0;
    for (int j = 0; j < 6; ++j) s += state.TimePowers[j] * kPrecession[i][j];
    angles[i] = s / ArcsecondsPerRadian;
  }
  const double zeta = angles[0], z = angles[1], theta = angles[2];
  const double a = state.ResultRightAscension, d = state.ResultDeclination;
  const double A = std::cos(d) * std::sin(a + zeta);
  const double B = std::cos(theta) * std::cos(d) * std::cos(a + zeta) - std::sin(theta) * std::sin(d);
  const double C = std::sin(theta) * std::cos(d) * std::cos(a + zeta) + std::cos(theta) * std::sin(d);
  state.ResultRightAscension = std::atan2(A, B) + z;
  // Rounding can push C just past 1, for which asin would give NaN. The right ascension above is
  // not reduced after z is added.
  state.ResultDeclination = std::asin(std::clamp(C, -1.0, 1.0));
}

// The order is precession, parallax and annual aberration in ecliptic coordinates, nutation, then
// diurnal aberration on the equator. The Sun's longitude drives both annual shifts.
void ComputeApparentPlace(AstronomyState& state, double rightAscension, double declination, double parallax) {
  const double T = state.TimePowers[1];
  const double T2 = state.TimePowers[2];
  // A zero or negative catalogue parallax becomes a negligible positive one, so the shift cannot
  // change sign.
  if (parallax < 1e-7) parallax = 1e-7;

  state.ResultRightAscension = Rad(rightAscension);
  state.ResultDeclination = Rad(declination);
  PrecessFromJ2000(state);
  EquatorialToEcliptic(state, state.ResultRightAscension, state.ResultDeclination, state.MeanObliquity);
  double lambda = state.ResultEclipticLongitude;
  double beta = state.ResultEclipticLatitude;

  // Sun's true longitude.
  const double m = state.FundamentalArguments[1] / ArcsecondsPerRadian;
  const double l0 = 280.46646 + 36000.76983 * T + 0.0003032 * T2;
  const double c = (1.914602 - 0.004817 * T - 0.000014 * T2) * std::sin(m) + (0.019993 - 0.000101 * T) * std::sin(2 * m) +
                   0.000289 * std::sin(3 * m);
  const double sun = Rad(ReduceDegrees(l0 + c));

  // Annual parallax.
  const double p = parallax / 1000.0;
  {
    const double dBeta = -p * std::cos(sun - lambda) * std::sin(beta);
    // The longitude shift grows as 1/cos(beta) and has no meaning at the ecliptic pole, so it is
    // dropped there; the aberration and hour angle terms below do likewise.
    const double dLambda = std::fabs(std::cos(beta)) > 1e-12 ? p * std::sin(sun - lambda) / std::cos(beta) : 0.0;
    beta += dBeta / ArcsecondsPerRadian;
    lambda += dLambda / ArcsecondsPerRadian;
  }

  // Annual aberration.
  {
    const double kappa = 20.49552;
    const double e = 0.016708634 - 0.000042037 * T - 0.0000001267 * T2;
    const double perihelion = Rad(102.93735 + 1.71946 * T + 0.00046 * T2);
    const double dLambda = std::fabs(std::cos(beta)) > 1e-12
                               ? kappa * (e * std::cos(perihelion - lambda) - std::cos(sun - lambda)) / std::cos(beta)
                               : 0.0;
    const double dBeta = kappa * std::sin(beta) * (e * std::sin(perihelion - lambda) - std::sin(sun - lambda));
    beta += dBeta / ArcsecondsPerRadian;
    lambda += dLambda / ArcsecondsPerRadian;
  }
  // Stored before nutation is added, so the ecliptic result fields count longitude from the mean
  // equinox, while the equatorial result includes nutation.
  state.ResultEclipticLatitude = beta;
  state.ResultEclipticLongitude = lambda;

  // Nutation, then back to the true equator of date.
  lambda += Rad(state.NutationInLongitude);
  // Latitude comes first here, and the true obliquity pairs with the nutated longitude; the way in
  // used the mean one.
  EclipticToEquatorial(state, beta, lambda, state.TrueObliquity);
  const double alpha = state.ResultRightAscension;
  const double delta = state.ResultDeclination;

  // Diurnal aberration.
  double phi = 0.0, lon = 0.0;
  GetPolarMotionCorrectedSite(state, phi, lon);
  const double k = 0.3196437028335775;
  const double h = Rad(state.LocalSiderealTime) - alpha;
  const double dAlpha =
      std::fabs(std::cos(delta)) > 1e-12 ? k * std::cos(Rad(phi)) * std::cos(h) / std::cos(delta) / 3600.0 : 0.0;
  const double dDelta = k * std::cos(Rad(phi)) * std::sin(h) * std::sin(delta) / 3600.0;

  double ra = Deg(alpha) + dAlpha;
  double dec = Deg(delta) + dDelta;
  // A shift over the pole comes down the other side: 90.001 becomes 89.999 with the right
  // ascension turned by 180 degrees.
  if (dec > 90.0) {
    dec = 180.0 - dec;
    ra += 180.0;
  } else if (dec < -90.0) {
    dec = -180.0 - dec;
    ra += 180.0;
  }
  state.ResultRightAscension = ReduceDegrees(ra);
  state.ResultDeclination = dec;
}

// Refracts star and pole separately and compares the two, so the result matches the view through
// the air. All result fields are overwritten on the way.
void ComputePoleStarClockPosition(AstronomyState& state, bool northernHemisphere, double& clockHours,
                                  double& distanceArcmin) {
  double phi = 0.0, lambda = 0.0;
  GetPolarMotionCorrectedSite(state, phi, lambda);
  const PoleStar& star = northernHemisphere ? kPolaris : kSigmaOctantis;

  ApplySpaceMotion(state, star.ra, star.dec, star.pmRa, star.pmDec, star.distance, star.radialVelocity);
  ComputeApparentPlace(state, state.ResultRightAscension, state.ResultDeclination, star.parallax);
  EquatorialToHorizontal(state, state.LocalSiderealTime - state.ResultRightAscension, state.ResultDeclination);
  const double starAltitude = RefractForPolarScope(state.ResultAltitude);
  const double starAzimuth = state.ResultAzimuth;
  // Takes the refracted place back to equatorial angles, in the same frame as the pole's below, so
  // the two can be subtracted.
  HorizontalToEquatorial(state, starAltitude, starAzimuth);
  const double raStar = Rad(state.ResultRightAscension), decStar = Rad(state.ResultDeclination);

  const double poleAzimuth = (starAzimuth > 315.0 || starAzimuth < 45.0) ? 0.0 : 180.0;
  const bool sameHemisphere = northernHemisphere ? phi >= 0.0 : phi < 0.0;
  // With a hemisphere flag opposite to the site, the pole lies below the horizon: the northern
  // flag at latitude -30 gives -30. Latitude 0 counts as north.
  const double poleAltitude = RefractForPolarScope(sameHemisphere ? std::fabs(phi) : -std::fabs(phi));
  HorizontalToEquatorial(state, poleAltitude, poleAzimuth);
  const double raPole = Rad(state.ResultRightAscension), decPole = Rad(state.ResultDeclination);

  const double cosDistance =
      std::sin(decStar) * std::sin(decPole) + std::cos(decStar) * std::cos(decPole) * std::cos(raStar - raPole);
  distanceArcmin = Deg(std::acos(std::clamp(cosDistance, -1.0, 1.0))) * 60.0;

  // Brings the azimuth difference across north into range: a star at 359.5 against a pole at 0
  // gives -0.5, not 359.5.
  double x = starAzimuth - poleAzimuth;
  if (x > 180.0) x -= 360.0;
  if (x < -180.0) x += 360.0;
  // The angle runs from straight up towards larger azimuth, 30 degrees to the hour, and is then
  // turned by half the dial: a star right above the pole gives 0 and reads 6, one right below
  // gives 6 and reads 0.
  const double c = Deg(std::atan2(x, starAltitude - poleAltitude)) / 30.0;
  clockHours = c < 6.0 ? c + 6.0 : c - 6.0;
}

}  // namespace astrovane::Fundamentals
