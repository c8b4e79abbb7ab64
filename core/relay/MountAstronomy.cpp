/*
 * Copies the shared mount status, earth-orientation values and elevation setting into one struct,
 * from which the sidereal-time update then works.
 */
#include "core/relay/MountAstronomy.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/relay/MountStatus.h"
#include "platform/Numbers.h"

namespace astrovane::Fundamentals {

double SiteElevationSetting() { return num::ParseFiniteDouble(GetSetting(true, "Elevation")).value_or(0.0); }

AstronomyInputs CurrentAstronomyInputs() {
  const MountStatus& s = SharedMountStatus();
  AstronomyInputs in;
  in.JulianDate = s.GetMountJulianDate();
  // Each load is atomic by itself, but the values together are not one snapshot.
  in.SiteLatitude = s.SiteLatitude.load();
  in.SiteLongitude = s.SiteLongitude.load();
  in.SiteElevation = SiteElevationSetting();
  in.PolarMotionX = PolarMotionX.load();
  in.PolarMotionY = PolarMotionY.load();
  in.UT1MinusUTC = UT1MinusUTC.load();
  return in;
}

// The two-argument overload computes; callers read LocalSiderealTime from state afterwards.
double UpdateLocalSiderealTime(AstronomyState& state) { return UpdateLocalSiderealTime(state, CurrentAstronomyInputs()); }

}  // namespace astrovane::Fundamentals
