#pragma once
#include <functional>

// The astronomy the relay needs, reached through functions the program installs at start-up: the
// astronomy library builds on the core, so the core cannot call it directly. Every function takes its
// inputs and returns its results, so the relay and the windows can compute at the same time.
namespace astrovane {

struct SiderealTimeResult {
  double localSiderealTime = 0.0;  // degrees, [0, 360)
  double siderealOffset = 0.0;     // degrees: LST - JD x 360 x 1.0027378119113546
};

struct EquatorialPosition {
  double rightAscension = 0.0;  // degrees
  double declination = 0.0;     // degrees
};

struct HorizontalPosition {
  double altitude = 0.0;  // degrees
  double azimuth = 0.0;   // degrees from north
};

struct RelayAstronomy {
  // Local apparent sidereal time for a UTC Julian date at the site the mount reports (degrees).
  std::function<SiderealTimeResult(double julianDate, double latitude, double longitude)> localSiderealTime;
  // Apparent place of the Sun or the Moon for a UTC Julian date at the site.
  std::function<EquatorialPosition(double julianDate, double latitude, double longitude)> sunPosition;
  std::function<EquatorialPosition(double julianDate, double latitude, double longitude)> moonPosition;
  // Horizontal coordinates of an hour angle and a declination (degrees) at the site.
  std::function<HorizontalPosition(double hourAngle, double declination, double latitude, double longitude)>
      equatorialToHorizontal;
  // The mount reported its site (degrees): the astronomy of the windows computes for it.
  std::function<void(double latitude, double longitude)> siteReported;
};

// Installed by the program's entry (and by tests); empty members mean "not available".
void InstallRelayAstronomy(RelayAstronomy astronomy);
RelayAstronomy CurrentRelayAstronomy();

}  // namespace astrovane
