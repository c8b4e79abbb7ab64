#pragma once
#include "astronomy/Astronomy.h"

// Where the program's astronomy gets its inputs. The astronomy itself reads nothing; the relay and the
// windows gather the moment and the site here, once per computation.
namespace astrovane::Fundamentals {

// The mount clock, the site the mount reported (never the "Latitude"/"Longitude" settings), the general
// store's "Elevation" and the earth-orientation values in force.
AstronomyInputs CurrentAstronomyInputs();

// The general store's "Elevation" in metres (thousands separators allowed); 0 when it does not parse.
double SiteElevationSetting();

// UpdateLocalSiderealTime on the current inputs; returns SiderealOffset.
double UpdateLocalSiderealTime(AstronomyState& state);

}  // namespace astrovane::Fundamentals
