// The telescope's parking, homing, axis moves and guiding.
#include <chrono>
#include <cmath>

#include "alpaca/devices/AlpacaTelescope.h"
#include "alpaca/devices/AlpacaTelescopeCommands.h"
#include "alpaca/server/AlpacaErrors.h"
#include "core/commands/MountCommands.h"
#include "core/queue/InProcessPulseGuiding.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {
namespace {

// The reply length of a command the mount takes ("1") or refuses ("0").
constexpr std::int32_t kAccepted = mountcmd::kAcceptedReplyLength;

using telescope::Accepted;
using telescope::ToCentiArcseconds;
using telescope::ToInt32Checked;

// NaN fails both comparisons and comes back unchanged.
double Limit(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void AlpacaTelescope::AbortSlew() {
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot AbortSlew after parked!");
  if (!Accepted(SendCommand(mountcmd::Stop(), kAccepted))) throw AlpacaException::InvalidOperation("AbortSlew failed.");
  // Reached only once the mount has taken the stop. The watch can answer Slewing reads by itself,
  // so it must not outlive the slew it was started for.
  ClearAltAzSlewWatch();
}

// Blocks its caller: after the mount takes the search command, it polls AtHome until that reads
// true, the time limit passes or the host stops. Both of the latter end in InvalidOperation.
void AlpacaTelescope::FindHome() {
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot FindHome after parked!");
  if (!CanFindHome()) throw AlpacaException::NotImplemented("FindHome is not supported by this mount.");
  {
    // Test and set happen under one lock, so of two simultaneous calls one goes on and the other
    // fails. The lock is released before the command and the wait, which would otherwise hold up
    // the members that need it.
    std::lock_guard lock(common_.ConnectionLock());
    if (findHomeBusy_) throw AlpacaException::InvalidOperation("FindHome failed.");
    findHomeBusy_ = true;
  }
  // Run on success and from the catch block alike; a flag left set would make each later FindHome
  // fail.
  auto clear = [this] {
    std::lock_guard lock(common_.ConnectionLock());
    findHomeBusy_ = false;
  };
  try {
    if (!Accepted(SendCommand(mountcmd::SearchZeroPosition(), kAccepted)))
      throw AlpacaException::InvalidOperation("FindHome failed.");
    const auto start = std::chrono::steady_clock::now();
    while (!AtHome()) {
      // The limit counts from the accepted command, not from the call, and uses the steady clock
      // so that setting the system time cannot stretch or cut it.
      if (std::chrono::steady_clock::now() - start >
          std::chrono::milliseconds(TelescopeDurations().findHomeWaitMs.load()))
        throw AlpacaException::InvalidOperation("FindHome failed.");
      // The pause is short because AtHome has its own read throttle, which sets the real pace of
      // the loop.
      if (PauseOrStop(1)) throw AlpacaException::InvalidOperation("FindHome failed.");
    }
  } catch (...) {
    clear();
    throw;
  }
  clear();
}

// Works like FindHome, with its own busy flag and time limit, but does not test AtPark first: on a
// parked mount the command is still sent, and once it is accepted the first AtPark read that gives
// true ends the wait.
void AlpacaTelescope::Park() {
  {
    std::lock_guard lock(common_.ConnectionLock());
    if (parkBusy_) throw AlpacaException::InvalidOperation("Park failed.");
    parkBusy_ = true;
  }
  auto clear = [this] {
    std::lock_guard lock(common_.ConnectionLock());
    parkBusy_ = false;
  };
  try {
    if (!Accepted(SendCommand(mountcmd::Park(), kAccepted))) throw AlpacaException::InvalidOperation("Park failed.");
    const auto start = std::chrono::steady_clock::now();
    while (!AtPark()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(TelescopeDurations().parkWaitMs.load()))
        throw AlpacaException::InvalidOperation("Park failed.");
      if (PauseOrStop(1)) throw AlpacaException::InvalidOperation("Park failed.");
    }
  } catch (...) {
    clear();
    throw;
  }
  clear();
}

// Unlike Park, this does not wait for the state to change: it returns once the mount has accepted
// the command, so AtPark may still read true just afterwards.
void AlpacaTelescope::Unpark() {
  {
    std::lock_guard lock(common_.ConnectionLock());
    if (unparkBusy_) throw AlpacaException::InvalidOperation("Unpark failed.");
    unparkBusy_ = true;
  }
  const bool accepted = Accepted(SendCommand(mountcmd::Unpark(), kAccepted));
  {
    std::lock_guard lock(common_.ConnectionLock());
    unparkBusy_ = false;
  }
  if (!accepted) throw AlpacaException::InvalidOperation("Unpark failed.");
}

void AlpacaTelescope::SetPark() {
  if (Altitude() < 0.0) throw AlpacaException::InvalidValue("Invalid value has been set in SetPark");
  // Keeps both angles off the ends of their ranges. Altitude 0 becomes 0.01 and is sent as 3600
  // hundredths of an arcsecond; altitude 90 becomes 89.99 and is sent as 32396400.
  const double altitude = Limit(Altitude(), 0.01, 89.99);
  const double azimuth = Limit(Azimuth(), 0.01, 359.99);
  if (!Accepted(SendCommand(mountcmd::SetParkAzimuth(ToCentiArcseconds(azimuth)), kAccepted)))
    throw AlpacaException::InvalidOperation("SetPark failed.");
  if (!Accepted(SendCommand(mountcmd::SetParkAltitude(ToCentiArcseconds(altitude)), kAccepted)))
    throw AlpacaException::InvalidOperation("SetPark failed.");
}

// Speeds are in units of 1/240 degree per second. A setting that does not parse falls back to 128
// or 2400, and the axis does not matter for the sixth speed. The final 0 stands for an axis
// without speeds.
std::int32_t AlpacaTelescope::GetAxisSpeed(AxisSpeedKind kind, std::int32_t axis) {
  if (kind == AxisSpeedKind::Sixth) return num::ParseInt32(ReadSetting(false, "Mount6thSpeed")).value_or(128);
  if (axis == 0) return num::ParseInt32(ReadSetting(false, "MountPrimaryAxisMaximumSpeed")).value_or(2400);
  if (axis == 1) return num::ParseInt32(ReadSetting(false, "MountSecondaryAxisMaximumSpeed")).value_or(2400);
  return 0;
}

std::vector<AlpacaRate> AlpacaTelescope::AxisRates(std::int32_t axis) {
  if (axis != 0 && axis != 1) return {};
  // The order matches the centering rates 1 to 9 that MoveAxis picks, so the two lists must change
  // together.
  const double speeds[] = {1, 2, 8, 16, 64, static_cast<double>(GetAxisSpeed(AxisSpeedKind::Sixth, axis)), 256, 512,
                           static_cast<double>(GetAxisSpeed(AxisSpeedKind::Maximum, axis))};
  std::vector<AlpacaRate> rates;
  rates.reserve(std::size(speeds));
  // Minimum and maximum are equal, so each entry offers one fixed speed and no range between.
  // Speed 64 gives 0.2667 degree per second, 2400 gives 10.
  for (const double speed : speeds) rates.push_back({speed / 240.0, speed / 240.0});
  return rates;
}

// Takes and clears the axis's note under the lock, so one interruption restores tracking once; the
// command itself is sent after the lock is released.
void AlpacaTelescope::RestoreTrackingAfterMove(std::int32_t axis) {
  bool restore = false;
  {
    std::lock_guard lock(common_.ConnectionLock());
    bool& flag = axis == 0 ? restoreTrackingPrimary_ : restoreTrackingSecondary_;
    restore = flag;
    flag = false;
  }
  if (restore && !Accepted(SendCommand(mountcmd::SetTracking(true), kAccepted)))
    throw AlpacaException::InvalidOperation("MoveAxis failed.");
}

void AlpacaTelescope::NoteTrackingInterrupted(std::int32_t axis) {
  // With tracking off, an earlier note is left alone. A second MoveAxis on an axis that is already
  // moving therefore does not lose the restore noted by the first.
  if (!Tracking()) return;
  std::lock_guard lock(common_.ConnectionLock());
  (axis == 0 ? restoreTrackingPrimary_ : restoreTrackingSecondary_) = true;
}

void AlpacaTelescope::MoveAxis(std::int32_t axis, double rate) {
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot MoveAxis after parked!");
  if (axis == 2) throw AlpacaException::NotImplemented("MoveAxis is not supported by this mount.");
  // A rate this close to zero is the request to stop the axis. NaN is not caught here, as its
  // comparison is false, and goes on to the finite test below.
  if (std::abs(rate) < 0.000001) {
    if (axis != 0 && axis != 1) return;
    if (!Accepted(SendCommand(axis == 0 ? mountcmd::StopRightAscension() : mountcmd::StopDeclination(), kAccepted)))
      throw AlpacaException::InvalidOperation("MoveAxis failed.");
    RestoreTrackingAfterMove(axis);
    return;
  }
  if (!std::isfinite(rate)) throw AlpacaException::InvalidValue("Invalid value has been set in MoveAxis");
  // Rounding lets clients send back a shortened decimal: 0.0333 * 240 = 7.992 becomes 8. A tiny
  // rate such as 0.001 gives 0.24, rounds to 0 and is refused below.
  const std::int32_t n = ToInt32Checked(std::abs(rate) * 240.0);
  // For an axis other than 0 and 1 the maximum is 0, so the next test refuses whatever speed was
  // asked.
  const std::int32_t m = axis == 0 || axis == 1 ? GetAxisSpeed(AxisSpeedKind::Maximum, axis) : 0;
  if (n > m || n <= 0) throw AlpacaException::InvalidValue("Invalid value has been set in MoveAxis");
  NoteTrackingInterrupted(axis);
  int centeringRate = 0;
  switch (n) {
    case 1: centeringRate = 1; break;
    case 2: centeringRate = 2; break;
    case 8: centeringRate = 3; break;
    case 16: centeringRate = 4; break;
    case 64: centeringRate = 5; break;
    case 128:
    case 160: centeringRate = 6; break;
    case 256: centeringRate = 7; break;
    case 512: centeringRate = 8; break;
    default:
      // The axis maximum is a setting, so it cannot be a case label. With a maximum of 2400, 2400
      // selects rate 9, while 100 matches nothing and is refused.
      if (n == m) centeringRate = 9;
  }
  if (centeringRate == 0) throw AlpacaException::InvalidValue("Invalid value has been set in MoveAxis");
  if (!Accepted(SendCommand(mountcmd::SetCenteringRate(centeringRate), kAccepted)))
    throw AlpacaException::InvalidOperation("MoveAxis failed.");
  using mountcmd::Direction;
  const Direction direction = axis == 0 ? (rate > 0 ? Direction::West : Direction::East)
                                        : (rate > 0 ? Direction::South : Direction::North);
  SendCommand(mountcmd::Move(direction), mountcmd::kMoveReplyLength);
}

void AlpacaTelescope::PulseGuide(std::int32_t direction, std::int32_t duration) {
  if (AlignmentMode() == AlpacaAlignmentMode::AltAz) throw AlpacaException::NotImplemented("PulseGuide failed.");
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot PulseGuide after parked!");
  // Comes before the duration and direction tests, so a pulse of zero length also switches
  // tracking on.
  if (!Tracking()) Tracking(true);
  if (duration <= 0) return;
  if (duration > 99999) duration = 99999;
  std::int32_t raMs = 0, decMs = 0;
  // Leaves at most one of the two values non-zero, with north and east positive: 500 ms south
  // gives decMs = -500 and raMs = 0.
  switch (static_cast<AlpacaGuideDirection>(direction)) {
    case AlpacaGuideDirection::North: decMs = duration; break;
    case AlpacaGuideDirection::South: decMs = -duration; break;
    case AlpacaGuideDirection::East: raMs = duration; break;
    case AlpacaGuideDirection::West: raMs = -duration; break;
    default: return;
  }
  // One instant serves both the base position and the start of the pulse, so the two cannot drift
  // apart.
  const std::int64_t now = CurrentUtcTicks();
  double raBase = 0.0, decBase = 0.0, raRate = 0.0, decRate = 0.0;
  // Only the guided axis is read; the base and rate of the other stay 0.
  if (raMs != 0) {
    raBase = ReadRightAscension(now);
    raRate = ReadGuideRateRightAscension();
  } else {
    decBase = ReadDeclination(now);
    decRate = ReadGuideRateDeclination();
  }
  if (auto holder = InProcessPulseGuiding::GetCurrent()) holder->Start(raMs, decMs, raBase, decBase, raRate, decRate, now);
}

}  // namespace astrovane::alpaca
