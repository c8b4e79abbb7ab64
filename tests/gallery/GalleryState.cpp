// What every window of the gallery starts from: no device connected, nothing identified, the mount
// status as a new Main tab sets it.
#include <vector>

#include "core/ProgramState.h"
#include "core/link/Links.h"
#include "core/link/LinkState.h"
#include "core/relay/MountStatus.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

std::vector<std::function<void()>>& ResetList() {
  static std::vector<std::function<void()>> resets;
  return resets;
}

void ResetMountStatus() {
  MountStatus& s = SharedMountStatus();
  s.ApplyStartValues();
  // What the factories set beyond the start values.
  s.MountState = 0;
  s.CenteringRateIndex = 0;
  s.NearEquator = false;
  s.MountJulianDateAtRead = 0;
  s.SiteLatitude = 0;
  s.SiteLongitude = 0;
  s.MountAltitude = 0;
  s.MountAzimuth = 0;
  s.ParkAltitude = 0;
  s.ParkAzimuth = 0;
  s.RaGuidingRate = 0;
  s.DecGuidingRate = 0;
  s.CustomTrackingRate = 0;
  s.AltitudeLimit = 0;
  s.MeridianTreatment = 0;
  s.MaximumSlewRate = 0;
  s.GuidingFilterEnabled = 0;
  s.PecDataIntegrity = 0;
  s.AltAzimuthMount = false;
  s.PolarMount = false;
  s.GermanEquatorialMount = false;
  s.HasRaEncoder = false;
  s.HasDecEncoder = false;
  s.HasPeriodicErrorCorrection = false;
  s.CanSearchZero = false;
  s.WormTeeth = 0;
  s.WormPeriodSeconds = 0;
  s.ParkCountdownEndMs = 0;
  for (auto& value : s.DomeAltitudes) value = 0;
  for (auto& value : s.DomeAzimuths) value = 0;
  for (auto& value : s.DomeStates) value = 0;
  for (auto& value : s.DomeSlaved) value = false;
}

}  // namespace

bool RegisterReset(std::function<void()> reset) {
  ResetList().push_back(std::move(reset));
  return true;
}

void ResetSharedState() {
  // Disconnects every link and clears the connected flags and the exchange counters.
  Fundamentals::ResetLinksForTesting();
  Fundamentals::MountModelCode = 0;
  Fundamentals::DomeType = 0;
  Fundamentals::FocuserCode = 0;
  Fundamentals::FilterWheelCode = 0;
  Fundamentals::FilterCount = 0;
  for (Fundamentals::SharedText* date :
       {&Fundamentals::MainboardFirmwareDate, &Fundamentals::HandControllerFirmwareDate,
        &Fundamentals::RaBoardFirmwareDate, &Fundamentals::DecBoardFirmwareDate, &Fundamentals::DomeFirmwareDate,
        &Fundamentals::FocuserFirmwareDate, &Fundamentals::RotatorFirmwareDate,
        &Fundamentals::FilterWheelFirmwareDate}) {
    date->Set("");
  }
  ResetMountStatus();
  for (const auto& reset : ResetList()) reset();
}

}  // namespace astrovane::gallery
