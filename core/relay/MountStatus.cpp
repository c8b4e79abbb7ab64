/*
 * Holds the one status object that relay and windows share, built on first use, and turns the
 * mount's last Julian date into a running one. RestartMountClock resets only the stopwatch, so the
 * code that reads a new date has to store MountJulianDateAtRead itself. ApplyStartValues leaves
 * that clock alone.
 */
#include "core/relay/MountStatus.h"

#include <limits>

#include "platform/Clock.h"

namespace astrovane {

MountStatus& SharedMountStatus() {
  static MountStatus status;
  return status;
}

double MountStatus::GetMountJulianDate() const {
  double elapsedDays = 0.0;
  // The program's steady clock, which tests can hold still.
  if (clockRunning_.load()) elapsedDays = static_cast<double>(SteadyMilliseconds() - clockStartMs_.load()) / 86400e3;
  return MountJulianDateAtRead.load() + elapsedDays;
}

void MountStatus::RestartMountClock() {
  // Stored before the flag, so a reader that sees the clock running also sees a real start.
  clockStartMs_.store(SteadyMilliseconds());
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
  // No clock reading lies past this value, so now minus start cannot look like a running
  // recording.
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
