/*
 * Finds the fixed features of a mount model by its numeric code and publishes them for the rest of
 * the program. CapabilitiesForModel is a pure lookup in a constant table.
 * ApplyMountModelCapabilities copies the result into the shared MountStatus, derives a few values
 * from it and writes part of it as text settings.
 */
#include "core/relay/ModelCapabilities.h"

#include <initializer_list>

#include "core/Settings.h"
#include "core/relay/MountStatus.h"
#include "platform/Numbers.h"

namespace astrovane {
namespace {

// codes does not own its numbers but refers to an array that lives as long as the list it
// initialises. That suits the namespace-scope table below; a Row built in a function and returned
// would refer to a dead array.
struct Row {
  std::initializer_list<int> codes;
  ModelCapabilities caps;
};

constexpr bool Y = true;
constexpr bool N = false;

// Columns as in ModelCapabilities: teeth of the worm; alt-az; encoders on RA and Dec; PEC; zero search;
// refraction; 6th speed; the two axes' top speeds.
const Row kRows[] = {
    {{10}, {1, N, N, N, N, N, N, 128, 1080, 1080}},
    {{11}, {1, Y, N, N, N, N, N, 128, 1080, 1080}},
    {{12, 14, 15, 42, 46}, {1, N, N, N, N, Y, N, 128, 1024, 1024}},
    {{13, 22}, {1, Y, N, N, N, Y, N, 128, 1024, 1024}},
    {{16, 45, 47}, {1, N, Y, N, N, Y, N, 128, 1024, 1024}},
    {{17, 31, 36}, {1, N, N, N, N, Y, N, 128, 1440, 1440}},
    {{18, 30, 32, 37}, {1, N, Y, N, N, Y, N, 128, 1200, 1440}},
    {{19, 20, 33, 34, 38, 39}, {1, Y, N, N, N, Y, N, 128, 1440, 1440}},
    {{25}, {240, N, N, N, Y, Y, N, 128, 1200, 1440}},
    {{26, 28}, {144, N, N, N, Y, N, N, 128, 1440, 1440}},
    {{27, 29}, {1, N, Y, N, N, N, N, 128, 1440, 1440}},
    {{35}, {1, Y, N, N, N, N, N, 128, 1920, 1440}},
    {{40, 43}, {216, N, N, N, Y, Y, N, 128, 1066, 1066}},
    {{41, 44}, {1, N, Y, N, N, Y, N, 128, 1066, 1066}},
    {{48, 53}, {1, N, N, N, N, Y, N, 128, 1080, 1440}},
    {{49, 54}, {1, N, Y, N, N, Y, N, 128, 1080, 1440}},
    {{50, 51, 55, 56}, {1, Y, N, N, N, Y, N, 128, 1080, 1440}},
    {{52}, {1, Y, N, N, N, N, N, 128, 1440, 1080}},
    {{62, 66}, {1, N, N, N, N, Y, N, 128, 1080, 1080}},
    {{63, 67}, {1, N, Y, N, N, Y, N, 128, 1080, 1080}},
    {{64, 65, 68, 69}, {1, Y, N, N, N, Y, N, 128, 1080, 1080}},
    {{70}, {248, N, N, N, Y, Y, N, 160, 900, 900}},
    {{71}, {1, N, Y, N, N, Y, Y, 160, 900, 900}},
    {{72}, {1, N, Y, Y, N, Y, Y, 160, 900, 900}},
    {{73}, {1, Y, N, N, N, N, N, 128, 1440, 864}},
    {{120}, {360, N, N, N, Y, Y, N, 128, 960, 960}},
    {{121}, {1, N, Y, N, N, Y, Y, 128, 960, 960}},
    {{122}, {1, N, Y, Y, N, Y, Y, 128, 960, 960}},
    {{123}, {1, Y, N, N, N, Y, N, 128, 1440, 864}},
    {{124}, {1, N, N, N, N, Y, N, 128, 1152, 1080}},
    {{125}, {1, Y, N, N, N, Y, N, 128, 1152, 1080}},
    {{126}, {1, Y, N, N, N, N, N, 128, 1440, 960}},
};

// About 23 h 56 min 4.1 s, the time an axis needs for one full turn when it follows the stars.
constexpr double kSiderealDaySeconds = 86164.09890369035;

}  // namespace

// No code stands in two rows, so the order of rows does not matter; a new code must keep to that,
// as the first match wins. Code 18 gives an encoder on right ascension only, zero search, and top
// speeds 1200 and 1440. A code in no row, such as 21, gets the defaults of ModelCapabilities.
ModelCapabilities CapabilitiesForModel(int modelCode) {
  for (const auto& row : kRows)
    for (int code : row.codes)
      if (code == modelCode) return row.caps;
  return ModelCapabilities{};
}

void ApplyMountModelCapabilities(int modelCode) {
  // An unknown code is applied like any other, so nothing of a model set earlier remains in these
  // fields.
  const ModelCapabilities caps = CapabilitiesForModel(modelCode);
  MountStatus& s = SharedMountStatus();
  s.WormTeeth.store(caps.wormTeeth);
  s.AltAzimuthMount.store(caps.altAzimuth);
  // The table has no column for this, so it is reset whatever the model.
  s.PolarMount.store(false);
  s.HasRaEncoder.store(caps.raEncoder);
  s.HasDecEncoder.store(caps.decEncoder);
  s.HasPeriodicErrorCorrection.store(caps.periodicErrorCorrection);
  s.CanSearchZero.store(caps.searchZero);
  s.RefractionEnabled.store(caps.refraction);
  s.SixthSpeed.store(caps.sixthSpeed);
  s.PrimaryAxisMaximumSpeed.store(caps.primaryMaximumSpeed);
  s.SecondaryAxisMaximumSpeed.store(caps.secondaryMaximumSpeed);
  // Derived, not looked up: a model that is not alt-azimuth counts as German equatorial.
  s.GermanEquatorialMount.store(!caps.altAzimuth);
  // One worm turn moves the axis by one tooth: 240 teeth give about 359.02 s, and 1 tooth a whole
  // sidereal day. The divisor must not be 0; the table's smallest value is 1.
  s.WormPeriodSeconds.store(kSiderealDaySeconds / caps.wormTeeth);

  // Worm teeth, encoders and periodic error correction get no setting here and are found in
  // MountStatus only.
  Fundamentals::SetSetting("MountASCOMMountType", caps.altAzimuth ? "1" : "0");
  Fundamentals::SetSetting("MountASCOMCanSearchZero", caps.searchZero ? "1" : "0");
  Fundamentals::SetSetting("MountASCOMRefractionEnabled", caps.refraction ? "1" : "0");
  // Numbers are stored as decimal text, so code 70 writes "160" here and "900" for both top
  // speeds.
  Fundamentals::SetSetting("Mount6thSpeed", num::FormatInt(caps.sixthSpeed));
  Fundamentals::SetSetting("MountPrimaryAxisMaximumSpeed", num::FormatInt(caps.primaryMaximumSpeed));
  Fundamentals::SetSetting("MountSecondaryAxisMaximumSpeed", num::FormatInt(caps.secondaryMaximumSpeed));
}

}  // namespace astrovane
