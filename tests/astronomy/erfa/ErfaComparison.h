#pragma once
#include <string>
#include <vector>

// Measures the astronomy against ERFA over many dates from 2000 to 2050. Shared by the tests (which
// check the figures against tolerances) and the benchmark (which prints them).
namespace astrovane::testing {

struct ErfaFigure {
  std::string what;
  double largest = 0.0;  // the largest difference found
  std::string unit;
  double atJulianDate = 0.0;
};

// UTC Julian dates spread over 2000-2050 (a fixed sequence), leap-second days left out.
std::vector<double> ComparisonDates(int count);

// Local apparent sidereal time against eraGst06a + longitude, polar motion zero (arcseconds of time angle).
ErfaFigure CompareSiderealTime(int dates);
// Nutation in longitude and obliquity against eraNut06a (arcseconds).
ErfaFigure CompareNutationInLongitude(int dates);
ErfaFigure CompareNutationInObliquity(int dates);
// Mean obliquity against eraObl06 (radians).
ErfaFigure CompareMeanObliquity(int dates);
// Apparent place of stars without proper motion against eraAtco13 (no refraction, no polar motion),
// as the angle between the two places in hour angle and declination (arcseconds).
ErfaFigure CompareApparentPlace(int dates);
// Linear proper motion (with the cos(dec) division) against eraPmsafe for a star (arcseconds).
ErfaFigure CompareProperMotion(const std::string& star, double ra, double dec, double pmRaCosDec, double pmDec,
                               double parallax, double radialVelocity);
// A star's place (J2000 equator, degrees) carried from one epoch to another by eraPmsafe, with great-circle
// proper motions (mas/yr), parallax (mas) and no radial velocity. Epochs are Julian dates.
struct ErfaPlace {
  double rightAscension = 0.0;
  double declination = 0.0;
};
ErfaPlace ErfaMovePlace(double ra, double dec, double pmRaCosDec, double pmDec, double parallax, double fromEpoch,
                        double toEpoch);
// The same star seen from a site at a UTC Julian date through eraAtco13 (no refraction, no polar motion,
// UT1 = UTC): hour angle and declination in degrees. The place is at the given epoch.
struct ErfaHourAngle {
  double hourAngle = 0.0;
  double declination = 0.0;
};
ErfaHourAngle ErfaObservedPlace(double ra, double dec, double pmRaCosDec, double pmDec, double parallax, double epoch,
                                double utcJulianDate, double latitude, double longitude);
// Separation in arcseconds of two places given in degrees (eraSeps).
double ErfaSeparation(double ra1, double dec1, double ra2, double dec2);

// Geocentric Moon against eraMoon98 at the same TT: declination, RA*cos(dec) (arcseconds), distance (km).
ErfaFigure CompareMoonDeclination(int dates);
ErfaFigure CompareMoonRightAscension(int dates);
ErfaFigure CompareMoonDistance(int dates);
// Geocentric apparent Sun against eraEpv00 with aberration (arcseconds).
ErfaFigure CompareSun(int dates);
// A planet (0 Mercury .. 6 Neptune) against eraPlan94 with light time, without aberration; the figure is
// the largest difference divided by the allowance at that date (plan94's stated error projected on the sky
// plus 21" of aberration plus 5"), so a value below 1 is within.
ErfaFigure ComparePlanet(int body, int dates);
// The same planet's largest plain difference in arcseconds.
ErfaFigure ComparePlanetArcseconds(int body, int dates);

}  // namespace astrovane::testing
