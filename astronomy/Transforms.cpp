/*
 * Converts between horizontal, equatorial and ecliptic coordinates and models refraction in both
 * directions. The coordinate conversions write their answers into the Result fields of
 * AstronomyState, overwriting earlier ones, while the refraction functions simply return an
 * altitude. Horizontal conversions work in degrees and need the site inputs in the state; the two
 * basic ecliptic ones take and leave radians, and EclipticToEquatorialOfDate wraps one of them to
 * leave degrees.
 */
#include <cmath>

#include "astronomy/Astronomy.h"

namespace astrovane::Fundamentals {
namespace {
double Rad(double degrees) { return degrees / DegreesPerRadian; }
double Deg(double radians) { return radians * DegreesPerRadian; }
}  // namespace

void EquatorialToHorizontal(AstronomyState& state, double hourAngle, double declination) {
  double phi = 0.0, lambda = 0.0;
  GetPolarMotionCorrectedSite(state, phi, lambda);
  const double h = Rad(hourAngle), d = Rad(declination), p = Rad(phi);
  double azimuth;
  // tan(d) grows without limit towards the celestial poles, so there the azimuth is set to due
  // north or due south. Elsewhere atan2 counts from the south, and adding 180 gives 0 to 360 from
  // north: hour angle 0 with the body south of the zenith yields 180.
  if (std::fabs(declination) < 89.9999) {
    azimuth = Deg(std::atan2(std::sin(h), std::cos(h) * std::sin(p) - std::tan(d) * std::cos(p))) + 180.0;
  } else {
    azimuth = declination > 89.9999 ? 0.0 : 180.0;
  }
  const double altitude = std::asin(std::sin(p) * std::sin(d) + std::cos(p) * std::cos(d) * std::cos(h));
  state.ResultAzimuth = azimuth;
  state.ResultAltitude = Deg(altitude);
}

void HorizontalToEquatorial(AstronomyState& state, double altitude, double azimuth) {
  double phi = 0.0, lambda = 0.0;
  GetPolarMotionCorrectedSite(state, phi, lambda);
  // Adding 180 undoes the north-based azimuth, as the formulas count from the south.
  const double a = Rad(azimuth + 180.0), h = Rad(altitude), p = Rad(phi);
  double hourAngle;
  // At the zenith azimuth has no meaning; hour angle 0 then makes the declination equal the
  // latitude.
  if (std::fabs(altitude) > 89.9999) {
    hourAngle = altitude > 89.9999 ? 0.0 : 180.0;
  } else {
    hourAngle = Deg(std::atan2(std::sin(a), std::cos(a) * std::sin(p) + std::tan(h) * std::cos(p)));
  }
  const double dec = std::asin(std::sin(p) * std::sin(h) - std::cos(p) * std::cos(h) * std::cos(a));
  state.ResultRightAscension = ReduceDegrees(state.LocalSiderealTime - hourAngle);
  state.ResultDeclination = Deg(dec);
}

// Angles are in radians throughout, and the longitude is left in atan2's range of -pi to pi.
void EquatorialToEcliptic(AstronomyState& state, double rightAscension, double declination, double obliquity) {
  const double a = rightAscension, d = declination, e = obliquity;
  state.ResultEclipticLatitude = std::asin(std::sin(d) * std::cos(e) - std::cos(d) * std::sin(e) * std::sin(a));
  state.ResultEclipticLongitude = std::atan2(std::sin(a) * std::cos(e) + std::tan(d) * std::sin(e), std::cos(a));
}

void EclipticToEquatorial(AstronomyState& state, double latitude, double longitude, double obliquity) {
  const double b = latitude, l = longitude, e = obliquity;
  state.ResultRightAscension = std::atan2(std::sin(l) * std::cos(e) - std::tan(b) * std::sin(e), std::cos(l));
  state.ResultDeclination = std::asin(std::sin(b) * std::cos(e) + std::cos(b) * std::sin(e) * std::sin(l));
}

void EclipticToEquatorialOfDate(AstronomyState& state, double longitude, double latitude) {
  // Latitude comes first in this call, the reverse of this function's own parameters. The result
  // arrives in radians and is converted in place, so the next two lines must run exactly once.
  EclipticToEquatorial(state, latitude, longitude, state.TrueObliquity);
  state.ResultRightAscension = ReduceDegrees(Deg(state.ResultRightAscension));
  state.ResultDeclination = Deg(state.ResultDeclination);
}

double TrueToApparentAltitude(double h, double temperature, double pressure) {
  // In standard air, 101325 Pa and 10 degrees Celsius, r at this altitude is about 0.574175, which
  // lifts the body to apparent altitude 0. Lower bodies get that same fixed shift.
  if (h < -0.574175) return h + 0.574175;
  if (h > 90.0) return 90.0;
  double d;
  if (h >= 88.0) {
    d = 40.6786 - 0.45307 * h;
  } else if (h >= 18.89) {
    d = 1.76516 - 0.01141 * h;
  } else if (h >= 9.92) {
    d = -0.01253 * h * h + 0.43364 * h - 2.17117;
  } else if (h >= 6.84) {
    d = 0.50606 * h - 4.11987;
  } else if (h >= 2.84) {
    d = 1.80102 * h - 11.02978 - 0.0416 * h * h;
  } else if (h > 0.39) {
    d = 2.9022 * h * h + 15.51393 - 15.90538 * h;
  } else if (h >= -0.11) {
    d = 15.39925 * h + 8.43094 - 33.9827 * h * h;
  } else {
    d = 6.92712 - 1.06435 * h - 97.03579 * h * h;
  }
  // The cotangent part is in arcminutes and the fitted correction d in arcseconds, hence 60 and
  // 3600. Both air factors equal 1 at 101325 Pa and 10 degrees Celsius.
  const double r = (0.993 / std::tan(Rad(h + 8.847 / (h + 4.515))) / 60.0 - d / 3600.0) * (pressure / 101325.0) *
                   (283.15 / (temperature + 273.15));
  h += r;
  return h < 90.0 ? h : 90.0;
}

double ObservedToTrueAltitude(double h, double temperature, double pressure, double relativeHumidity, double wavelength) {
  if (h > 90.0) return 90.0;
  const double t = temperature;
  const double k = 1.0 + pressure * (4.5e-8 + 6e-12 * t * t);
  // Saturation vapour pressure in hPa, about 6.1 at 0 degrees for k = 1, while pressure is in Pa;
  // the factor 100 in the next line reconciles them. Humidity is a fraction from 0 to 1.
  const double ps = std::pow(10.0, k * (0.7859 + 0.03477 * t) / (1.0 + 0.00412 * t));
  const double pw = relativeHumidity * ps / (1.0 - ps * (1.0 - relativeHumidity) * 100.0 / pressure);
  const double tk = t + 273.15;
  const double w2 = wavelength * wavelength;
  const double gamma = (pressure * ((3.666e-11 / w2 + 4.39108e-9) / w2 + 7.753484e-7) - 1.12684e-5 * pw) / tk;
  const double beta = 4.4474e-6 * tk;
  const double a = Deg(gamma * (1.0 - beta));
  const double b = Deg(-gamma * (beta - gamma / 2.0));
  const double tz = std::tan(Rad(90.0 - h));
  // The tangent terms use the zenith distance: at h = 45, tz is 1 and the altitude drops by a + b,
  // roughly one arcminute at sea level.
  return h - (a * tz + b * tz * tz * tz);
}

}  // namespace astrovane::Fundamentals
