// The windows that the Mount tab opens, with a stand-in mount that answers their reads at once.
#include <functional>
#include <memory>
#include <string>

#include "core/ProgramState.h"
#include "core/link/LinkState.h"
#include "core/relay/ModelCapabilities.h"
#include "core/relay/MountStatus.h"
#include "mount/MountMechanicalZeroPositionCorrection.h"
#include "mount/MountPark.h"
#include "mount/MountPeriodicErrorCorrection.h"
#include "mount/MountPointingModelMenu.h"
#include "mount/MountPoleStarPosition.h"
#include "mount/MountProFeatures.h"
#include "mount/MountSettings.h"
#include "platform/Clock.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

using namespace astrovane::mount;

// Creates the Mount tab's windows on a simulated mount. Make gives the shared status its start
// values, adds the model's capabilities and an optional change for the one window, installs Answer
// as the command sink, and only then constructs and refreshes the window. A query sent by the
// window arrives in Answer, which writes the reply into the same shared status. The sink outlives
// Make and stays until the registered reset clears it together with the pole star hooks.
const int kPoleStarComputeIntervalMs = MountPoleStarPosition::ComputeIntervalMs;

// What a mount of the model would answer to the windows' queries.
void Answer(const std::string& command, int) {
  MountStatus& s = SharedMountStatus();
  if (command == ":GPC#") {
    // A typed position in the north; the first horizon preset in the south.
    const bool north = s.NorthernHemisphere.load();
    // North: 45.504166666666 is 45°30’15” and 123.751666666666 is 123°45’06”, both cut just below
    // the exact value. South: 0.01 off 0 and 180.
    s.ParkAltitude.store(north ? 45.504166666666 : 0.01);
    s.ParkAzimuth.store(north ? 123.751666666666 : 180.01);
  } else if (command == ":AG#") {
    s.RaGuidingRate.store(50);
    s.DecGuidingRate.store(40);
  } else if (command == ":GTR#") {
    s.CustomTrackingRate.store(10027);
  } else if (command == ":GAL#") {
    s.AltitudeLimit.store(10);
  } else if (command == ":GMT#") {
    s.MeridianTreatment.store(105);
  } else if (command == ":GSR#") {
    s.MaximumSlewRate.store(8);
  } else if (command == ":GGF#") {
    s.GuidingFilterEnabled.store(1);
  } else if (command == ":GPE#") {
    s.PecDataIntegrity.store(1);
  } else if (command.rfind(":GMM", 0) == 0) {
    // The branch tests only the prefix, so a :GMM command sets this one term whatever follows the
    // prefix.
    s.PointingModelTerms[12].store(1.5);
  }
}

// The mount of a model, tracking, in the northern hemisphere, then the window made with its reads answered.
template <typename W>
std::unique_ptr<QWidget> Make(int language, int model, const std::function<void()>& more = {}) {
  MountStatus& s = SharedMountStatus();
  // Comes first, so that the stores below and those made by more are written over the start values
  // and not the other way round.
  s.ApplyStartValues();
  Fundamentals::MountModelCode = model;
  // The model's capabilities straight into the status: the gallery writes no settings file.
  const ModelCapabilities caps = CapabilitiesForModel(model);
  s.AltAzimuthMount.store(caps.altAzimuth);
  s.PolarMount.store(false);
  s.HasRaEncoder.store(caps.raEncoder);
  s.HasDecEncoder.store(caps.decEncoder);
  s.HasPeriodicErrorCorrection.store(caps.periodicErrorCorrection);
  s.WormTeeth.store(caps.wormTeeth);
  // One sidereal day in seconds divided by the teeth: the worm turns once per tooth. A wheel of
  // 180 teeth would give about 478.7 s.
  s.WormPeriodSeconds.store(86164.09890369035 / caps.wormTeeth);
  s.MountState.store(1);
  s.MountAltitude.store(45.0);
  s.MountAzimuth.store(180.0);
  s.CenteringRateIndex.store(4);
  s.PoleStarName.Set(language == 1 ? "北极星" : "Polaris");
  // Runs after the common values, so it can override them, and before the window exists, so the
  // constructor already sees the change.
  if (more) more();
  // Answering until the picture is taken: a refresh on the way asks again.
  CommandSinkForTesting = Answer;
  auto window = std::make_unique<W>();
  window->RefreshNow();
  return window;
}

const bool reset = RegisterReset([] {
  CommandSinkForTesting = {};
  MountPoleStarPosition::ComputePosition = {};
  // The pole star factory raises this static interval; without the saved value, later windows
  // would inherit the change.
  MountPoleStarPosition::ComputeIntervalMs = kPoleStarComputeIntervalMs;
});

const bool registered = [] {
  RegisterWindow("MountPark", [](int language) { return Make<MountPark>(language, 26); });
  RegisterWindow("MountParkSouthernHorizon", [](int language) {
    // Answer reads this flag when :GPC# arrives, so clearing it here selects the southern park
    // position.
    return Make<MountPark>(language, 26, [] { SharedMountStatus().NorthernHemisphere.store(false); });
  });
  RegisterWindow("MountSettings", [](int language) { return Make<MountSettings>(language, 26); });
  RegisterWindow("MountSettingsAltAzimuth", [](int language) { return Make<MountSettings>(language, 11); });
  RegisterWindow("MountSettingsProDualMode", [](int language) { return Make<MountSettings>(language, 18); });
  RegisterWindow("MountPeriodicErrorCorrection", [](int language) {
    return Make<MountPeriodicErrorCorrection>(language, 26, [] {
      SharedMountStatus().PecRecording.store(true);
      // Places the start 37 s in the past. The clock is not held here, so the elapsed time counts
      // on from there.
      SharedMountStatus().PecRecordStartMs.store(CurrentJulianMilliseconds() - 37000);
    });
  });
  RegisterWindow("MountPointingModelMenu", [](int language) { return Make<MountPointingModelMenu>(language, 26); });
  RegisterWindow("MountPointingModelMenuAltAzimuth",
                 [](int language) { return Make<MountPointingModelMenu>(language, 11); });
  RegisterWindow("MountPoleStarPosition", [](int language) {
    MountPoleStarPosition::ComputePosition = [](double& clock, double& distance) {
      clock = 5.39;
      distance = 41.23;
    };
    // One hour in milliseconds, set before the window is made, so that the timer does not fire
    // while the picture is taken.
    MountPoleStarPosition::ComputeIntervalMs = 3600000;
    auto window = Make<MountPoleStarPosition>(language, 26);
    // Computes once by hand instead of waiting for the timer. The cast is valid because Make was
    // instantiated with this very type.
    static_cast<MountPoleStarPosition&>(*window).OnComputeTimerElapsed();
    return window;
  });
  RegisterWindow("MountProFeatures", [](int language) { return Make<MountProFeatures>(language, 27); });
  RegisterWindow("MountProFeaturesDecEncoder", [](int language) { return Make<MountProFeatures>(language, 72); });
  RegisterWindow("MountMechanicalZeroPositionCorrection",
                 [](int language) { return Make<MountMechanicalZeroPositionCorrection>(language, 26); });
  return true;
}();

}  // namespace
}  // namespace astrovane::gallery
