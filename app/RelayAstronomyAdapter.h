#pragma once
// Connects the relay of the core to the astronomy library (which builds on the core, so the core reaches
// it only through these installed functions). Used by the program's entry and by tests.
#include "astronomy/Astronomy.h"
#include "core/relay/MountStatus.h"
#include "core/relay/RelayAstronomy.h"

namespace astrovane {

inline void InstallRelayAstronomyFromLibrary() {
  Fundamentals::SetMountJulianDateSource([] { return SharedMountStatus().GetMountJulianDate(); });
  // The moment of the caller, the reported site and today's earth-orientation values.
  auto inputs = [](double julianDate, double latitude, double longitude) {
    Fundamentals::AstronomyInputs in = Fundamentals::CurrentAstronomyInputs();
    in.JulianDate = julianDate;
    in.SiteLatitude = latitude;
    in.SiteLongitude = longitude;
    return in;
  };
  RelayAstronomy a;
  a.localSiderealTime = [inputs](double jd, double lat, double lon) {
    Fundamentals::AstronomyState state;
    Fundamentals::UpdateLocalSiderealTime(state, inputs(jd, lat, lon));
    return SiderealTimeResult{state.LocalSiderealTime, state.SiderealOffset};
  };
  auto body = [inputs](int number) {
    return [inputs, number](double jd, double lat, double lon) {
      Fundamentals::AstronomyState state;
      Fundamentals::UpdateLocalSiderealTime(state, inputs(jd, lat, lon));
      EquatorialPosition p;
      Fundamentals::GetSolarSystemBodyPosition(state, number, p.rightAscension, p.declination);
      return p;
    };
  };
  a.sunPosition = body(Fundamentals::BodySun);
  a.moonPosition = body(Fundamentals::BodyMoon);
  a.equatorialToHorizontal = [inputs](double hourAngle, double declination, double lat, double lon) {
    Fundamentals::AstronomyState state;
    state.Inputs = inputs(0.0, lat, lon);
    Fundamentals::EquatorialToHorizontal(state, hourAngle, declination);
    return HorizontalPosition{state.ResultAltitude, state.ResultAzimuth};
  };
  a.siteReported = [](double latitude, double longitude) {
    Fundamentals::SiteLatitude.store(latitude);
    Fundamentals::SiteLongitude.store(longitude);
  };
  InstallRelayAstronomy(std::move(a));
}

}  // namespace astrovane
