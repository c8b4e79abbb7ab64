#include "core/relay/MountStatus.h"

#include <limits>

namespace astrovane {

MountStatus& SharedMountStatus() {
  static MountStatus status;
  return status;
}

double MountStatus::GetMountJulianDate() const {
  double elapsedDays = 0.0;
  if (clockRunning_.load()) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    elapsedDays = static_cast<double>(now - clockStartNs_.load()) / 86400e9;
  }
  return MountJulianDateAtRead.load() + elapsedDays;
}

void MountStatus::RestartMountClock() {
  clockStartNs_.store(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
  clockRunning_.store(true);
}

void MountStatus::ApplyStartValues() {
  Ready.store(true);
  Closing.store(0);
  RestartCloseRequested.store(false);
  MountFirmwareOutdated.store(false);
  RefreshBasicInformation.store(true);
  ParkCountdownActive.store(false);
  DomeAutoCloseState.store(0);
  PecRecordStartMs.store(std::numeric_limits<std::int64_t>::max());
  PresetTrackingRate.store(true);
  TrackingRateCode.store(0);
  LastTrackingRateCode.store(0);
  NorthernHemisphere.store(true);
  PecRecording.store(false);
  ZeroSearchPending.store(false);
  SunWarningOnce.store(false);
  SunWarningConfirmations.store(0);
  MovingNorth.exchange(0);
  MovingEast.exchange(0);
  MovingSouth.exchange(0);
  MovingWest.exchange(0);
  DomeFirmwareOutdated.store(false);
  for (auto& term : PointingModelTerms) term.store(0.0);
}

}  // namespace astrovane
