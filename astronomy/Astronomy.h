#pragma once
#include <array>

// The mount's astronomy: time scales, sidereal time, nutation, transforms, refraction, proper motion,
// apparent place, Sun, Moon and planets. Angles are degrees at every interface unless a routine says
// radians. Nothing here reads a setting, a clock or a shared field: the caller gathers the moment and
// the site once into AstronomyInputs (the core does that for the program) and owns the AstronomyState
// that the routines fill, so the relay thread and the UI thread can compute at the same time.
namespace astrovane::Fundamentals {

inline constexpr double DegreesPerRadian = 57.29577951308232;
inline constexpr double ArcsecondsPerRadian = 206264.80624709636;
inline constexpr double ArcsecondsPerDegree = 3600.0;
inline constexpr double SiderealDaysPerSolarDay = 1.0027378119113546;

// One computation's moment and site. Taken once, so every routine of a sequence sees the same values
// even while the mount poll or the earth-orientation refresh changes them meanwhile.
struct AstronomyInputs {
  double JulianDate = 0.0;     // UTC
  double SiteLatitude = 0.0;   // degrees, north positive
  double SiteLongitude = 0.0;  // degrees, east positive
  double SiteElevation = 0.0;  // metres above sea level
  double PolarMotionX = 0.0;   // arcseconds
  double PolarMotionY = 0.0;   // arcseconds
  double UT1MinusUTC = 0.0;    // seconds
};

// One caller's astronomy state: the moment's arguments and the results of the last routine.
struct AstronomyState {
  AstronomyInputs Inputs;
  std::array<double, 6> TimePowers{};            // T^0 .. T^5, T in Julian centuries of TT since J2000.0
  double JulianMillennia = 0.0;                  // T / 10
  std::array<double, 5> FundamentalArguments{};  // l, l', F, D, Omega (arcseconds, not reduced)
  double LocalSiderealTime = 0.0;                // degrees, [0, 360)
  double SiderealOffset = 0.0;                   // degrees
  double MeanObliquity = 0.0;                    // radians
  double TrueObliquity = 0.0;                    // radians
  double NutationInLongitude = 0.0;              // degrees
  double ResultRightAscension = 0.0;             // degrees (radians inside the apparent-place chain)
  double ResultDeclination = 0.0;
  double ResultAltitude = 0.0;                   // degrees
  double ResultAzimuth = 0.0;                    // degrees
  double ResultEclipticLatitude = 0.0;           // radians
  double ResultEclipticLongitude = 0.0;          // radians
  double ResultDistance = 0.0;                   // AU (Sun, planets), km (Moon)
};

// ---- Time scales and sidereal time ----

// Julian date of a Gregorian calendar date; the fractional part of day is the time of day. Throws
// std::overflow_error when an integer step overflows.
double ToJulianDate(int year, int month, double day);
// TimePowers and JulianMillennia for a UTC Julian date (TT = UTC + 69.184 s).
void UpdateTimeArguments(AstronomyState& state, double julianDate);
// Keeps the inputs in the state and computes the moment's arguments, nutation, obliquities,
// LocalSiderealTime and SiderealOffset; returns SiderealOffset.
double UpdateLocalSiderealTime(AstronomyState& state, const AstronomyInputs& inputs);
// The site of state.Inputs corrected for polar motion, degrees.
void GetPolarMotionCorrectedSite(const AstronomyState& state, double& latitude, double& longitude);

// An angle reduced into [0, 360) with floor (-10 gives 350, 725 gives 5).
double ReduceDegrees(double degrees);

// ---- Coordinate transforms and refraction ----

// Hour angle (degrees, west positive) and declination to ResultAltitude, ResultAzimuth (azimuth in (0, 360]).
void EquatorialToHorizontal(AstronomyState& state, double hourAngle, double declination);
// Altitude and azimuth (from north) to ResultRightAscension in [0, 360) and ResultDeclination.
void HorizontalToEquatorial(AstronomyState& state, double altitude, double azimuth);
// Radians: to ResultEclipticLatitude, ResultEclipticLongitude (in (-pi, pi]).
void EquatorialToEcliptic(AstronomyState& state, double rightAscension, double declination, double obliquity);
// Radians: to ResultRightAscension in (-pi, pi] and ResultDeclination.
void EclipticToEquatorial(AstronomyState& state, double latitude, double longitude, double obliquity);
// Ecliptic longitude and latitude of date (radians) to degrees with the true obliquity, RA in [0, 360).
void EclipticToEquatorialOfDate(AstronomyState& state, double longitude, double latitude);
// Band refraction formula: apparent altitude of a true altitude (degrees, degrees C, Pa).
double TrueToApparentAltitude(double altitude, double temperature, double pressure);
// Refraction-constant model: true altitude of an observed altitude (degrees, degrees C, Pa, 0..1, micrometres).
double ObservedToTrueAltitude(double altitude, double temperature, double pressure, double relativeHumidity,
                              double wavelength);

// ---- Proper motion, apparent place and pole star ----

// Rigorous space motion from J2000.0 to the moment: degrees, arcsec/yr (RA motion times cos dec), pc, km/s.
// Result in ResultRightAscension (in (-180, 180]) and ResultDeclination, degrees.
void ApplySpaceMotion(AstronomyState& state, double rightAscension, double declination, double properMotionRa,
                      double properMotionDec, double distance, double radialVelocity);
// Linear proper motion from a catalogue epoch (Julian date) to the moment. Degrees and degrees per year;
// the RA motion is the catalogue's mu_alpha * cos(dec), so it is divided by cos(dec) (nothing at a pole).
void ApplyProperMotion(AstronomyState& state, double rightAscension, double declination, double properMotionRa,
                       double properMotionDec, double epoch);
// IAU 2006 precession of the result fields (radians) from J2000.0 to the mean place of date.
void PrecessFromJ2000(AstronomyState& state);
// Apparent place of date at the site of a mean J2000.0 place (degrees) with its parallax (mas).
void ComputeApparentPlace(AstronomyState& state, double rightAscension, double declination, double parallax);
// Where the hemisphere's pole star stands against the refracted pole: clock position in [0, 12) and
// distance in arcminutes. northernHemisphere is the mount's hemisphere flag (Polaris, else Sigma Octantis).
void ComputePoleStarClockPosition(AstronomyState& state, bool northernHemisphere, double& clockHours,
                                  double& distanceArcmin);

// ---- Sun, Moon and planets ----

// Body numbers: 0..6 the planets outward from Mercury (the Earth left out), then the Moon and the Sun.
inline constexpr int BodyMoon = 7;
inline constexpr int BodySun = 8;

// Apparent topocentric place (degrees) of body 0..8 at the moment; ResultDistance as a side result.
// Any other body gives (0, 0) and leaves the state alone.
void GetSolarSystemBodyPosition(AstronomyState& state, int body, double& ra, double& dec);
void ComputeSunPosition(AstronomyState& state);
void ComputeMoonPosition(AstronomyState& state);
void ComputePlanetPosition(AstronomyState& state, int body);
// Replaces the result fields by the topocentric place of a geocentric one (degrees, distance in km), seen
// from the site and elevation of state.Inputs.
void ApplyTopocentricParallax(AstronomyState& state, double ra, double dec, double distance);

// Geocentric apparent ecliptic place of date before the topocentric step (radians; AU or km).
struct EclipticPosition {
  double Longitude = 0.0;
  double Latitude = 0.0;
  double Distance = 0.0;
};
EclipticPosition GeocentricSunPosition(const AstronomyState& state);
EclipticPosition GeocentricMoonPosition(const AstronomyState& state);
EclipticPosition GeocentricPlanetPosition(const AstronomyState& state, int body);

}  // namespace astrovane::Fundamentals
