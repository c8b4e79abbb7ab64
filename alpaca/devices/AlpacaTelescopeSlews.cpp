// The telescope's slews, syncs and pier-side members.
#include <chrono>
#include <cmath>

#include "alpaca/devices/AlpacaTelescope.h"
#include "alpaca/devices/AlpacaTelescopeCommands.h"
#include "alpaca/server/AlpacaErrors.h"
#include "core/Settings.h"
#include "core/commands/MountCommands.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {
namespace {

// The reply length of a command the mount takes ("1") or refuses ("0").
constexpr std::int32_t kAccepted = mountcmd::kAcceptedReplyLength;

using telescope::Accepted;
using telescope::ToCentiArcseconds;

// Azimuth 0..359.99999 and altitude 0..90; a number that is not finite is out of range.
bool IsValidAltAz(double azimuth, double altitude) {
  return std::isfinite(azimuth) && std::isfinite(altitude) && azimuth >= 0.0 && azimuth <= 359.99999 &&
         altitude >= 0.0 && altitude <= 90.0;
}

// Right ascension is in hours and stops short of 24, so 23.9999 passes and 24.0 is refused, while
// both poles are valid declinations. NaN and the infinities fail as well.
bool IsValidCoordinates(double rightAscension, double declination) {
  return std::isfinite(rightAscension) && std::isfinite(declination) && rightAscension >= 0.0 &&
         rightAscension < 24.0 && declination >= -90.0 && declination <= 90.0;
}

// Sets a flag under the lock for the life of a member; clears it again however the member ends.
class BusyFlag {
 public:
  // The test and the set share one hold of the lock, so two requests cannot both find the flag
  // clear. When the flag is already set the constructor throws, and since no object then exists,
  // no destructor runs to clear the flag its first owner still relies on. The lock is released
  // again before the member's work starts.
  BusyFlag(std::recursive_mutex& lock, bool& flag, const char* failure) : lock_(lock), flag_(flag) {
    std::lock_guard guard(lock_);
    if (flag_) throw AlpacaException::InvalidOperation(failure);
    flag_ = true;
  }
  // Runs on a normal return and during exception unwinding alike, so a slew that times out or is
  // refused does not block the next one.
  ~BusyFlag() {
    std::lock_guard guard(lock_);
    flag_ = false;
  }
  // A copy would clear the flag at its own end, while the original still claims it.
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  // Both are references into the owner, which has to outlive this object.
  std::recursive_mutex& lock_;
  bool& flag_;
};

}  // namespace

// Keeps declinations 0.0001 degree off either pole: 90.0 becomes 89.9999. Starting a slew, waiting
// for arrival and syncing to the target all apply it, so the wait compares against the same
// declination the mount was sent.
double AlpacaTelescope::ClampDeclination(double degrees) {
  if (degrees > 89.9999) return 89.9999;
  if (degrees < -89.9999) return -89.9999;
  return degrees;
}

// Takes the angle between two sky positions from the spherical law of cosines and accepts up to
// 1/30 degree, which is 2 arcminutes. Right ascension is in hours, hence the division by 12; the
// cosine also handles the wrap at 24 h, so 23.999 and 0.001 count as 0.002 h apart. On the equator
// that is 0.03 degree and near, while 0.003 h is 0.045 degree and not.
bool AlpacaTelescope::IsNearTarget(double ra, double dec, double ra0, double dec0) {
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  const double d = dec * kRadiansPerDegree, d0 = dec0 * kRadiansPerDegree;
  double c = std::cos((ra - ra0) * 3.14159265358979323846 / 12.0) * std::cos(d) * std::cos(d0) +
             std::sin(d) * std::sin(d0);
  // Rounding can push the cosine slightly past 1 for almost equal positions. acos would then give
  // NaN, the comparison would be false, and a telescope exactly on target would count as not
  // arrived.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  return std::acos(c) / kRadiansPerDegree <= 1.0 / 30.0;
}

AlpacaPierSide AlpacaTelescope::DestinationSideOfPier(double rightAscension, double declination) {
  if (AlignmentMode() != AlpacaAlignmentMode::GermanPolar)
    throw AlpacaException::NotImplemented("DestinationSideOfPier is not supported by this mount.");
  if (declination == 90.0 || declination == -90.0) return AlpacaPierSide::Unknown;
  if (std::abs(declination) > 90.0) return AlpacaPierSide::West;
  // The hour angle is not wrapped, so the tests below cover both forms. Sidereal time 2 and right
  // ascension 5 give -3, which is West; 23 and 1 give 22, the same as -2, and also West; 1 and 23
  // give -22, the same as 2, and East. Exactly 0 or 12 lies on the meridian, where neither side is
  // preferred.
  const double h = SiderealTime() - rightAscension;
  if (std::abs(h) == 12.0 || h == 0.0) return AlpacaPierSide::Unknown;
  if (h > 12.0 || (h > -12.0 && h < 0.0)) return AlpacaPierSide::West;
  return AlpacaPierSide::East;
}

// Changes sides by slewing to the present position with the opposite pointing state. A side that
// MountPier already reports returns without moving the mount.
void AlpacaTelescope::SideOfPier(std::int32_t value) {
  EnsureServerReady("SideOfPier");
  if (AlignmentMode() != AlpacaAlignmentMode::GermanPolar)
    throw AlpacaException::NotImplemented("SideOfPier is not supported by this mount.");
  // -1 is accepted as a request for no change, so it has to leave before the range check below.
  if (value == -1) return;
  if (value != 0 && value != 1) throw AlpacaException::InvalidValue("Invalid value has been set in SideOfPier");
  const std::string pier = ReadSetting(false, "MountPier");
  if ((value == 0 && pier == "0") || (value == 1 && pier == "1")) return;
  // Read and checked before the targets are touched, so an unusable pointing state leaves the
  // stored target as it was.
  const std::string pointing = ReadSetting(false, "MountPointingNormal");
  if (pointing != "0" && pointing != "1") throw AlpacaException::InvalidOperation("SideOfPier failed.");
  // The present position replaces whatever target a client had stored, so the mount ends on the
  // same coordinates after the flip.
  TargetRightAscension(RightAscension());
  TargetDeclination(Declination());
  // Inverts the pointing state: "0" asks for normal pointing, "1" for the other one.
  StartSlewToTarget(pointing == "0");
}

// Returns once the mount has accepted the slew, without waiting for it to end. Both target angles
// have to be accepted before the slew command goes out, and the watch starts only after that
// command is accepted too.
void AlpacaTelescope::SlewToAltAzAsync(double azimuth, double altitude) {
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot SlewToAltAzAsync after parked!");
  if (!IsValidAltAz(azimuth, altitude))
    throw AlpacaException::InvalidValue("Invalid value has been set in SlewToAltAzASync");
  const char* failure = "SlewToAltAzAsync failed.";
  if (!Accepted(SendCommand(mountcmd::SetTargetAzimuth(ToCentiArcseconds(azimuth)), kAccepted)))
    throw AlpacaException::InvalidOperation(failure);
  if (!Accepted(SendCommand(mountcmd::SetTargetAltitude(ToCentiArcseconds(altitude)), kAccepted)))
    throw AlpacaException::InvalidOperation(failure);
  if (!Accepted(SendCommand(mountcmd::SlewToHorizontalTarget(), kAccepted)))
    throw AlpacaException::InvalidOperation(failure);
  StartAltAzSlewWatch(azimuth, altitude);
}

void AlpacaTelescope::SlewToAltAz(double azimuth, double altitude) {
  // Shared by the three blocking slews, so a second one fails at once while the first still waits.
  // The async members do not take the flag, which lets the blocking ones call them while holding
  // it.
  BusyFlag busy(common_.ConnectionLock(), slewBusy_, "SlewToAltAz failed.");
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot SlewToAltAz after parked!");
  SlewToAltAzAsync(azimuth, altitude);
  WaitWhileSlewing("SlewToAltAz");
}

// Sends the stored target, then the slew command; a refusal at any step throws, so the mount is
// not told to slew to a half-updated target. Right ascension goes out in degrees: 6 h times 15 is
// 90.
void AlpacaTelescope::StartSlewToTarget(bool normalPointing) {
  const double declination = ClampDeclination(TargetDeclination());
  const double rightAscension = TargetRightAscension();
  if (!Accepted(SendCommand(mountcmd::SetTargetRightAscension(ToCentiArcseconds(rightAscension * 15.0)), kAccepted)))
    throw AlpacaException::InvalidOperation("SlewToTargetAsync failed.");
  if (!Accepted(SendCommand(mountcmd::SetTargetDeclination(ToCentiArcseconds(declination)), kAccepted)))
    throw AlpacaException::InvalidOperation("SlewToTargetAsync failed.");
  if (normalPointing) {
    if (!Accepted(SendCommand(mountcmd::SlewToTarget(true), kAccepted)))
      throw AlpacaException::InvalidOperation("Slew To Normal Pointing failed.");
  } else {
    if (!Accepted(SendCommand(mountcmd::SlewToTarget(false), kAccepted)))
      throw AlpacaException::InvalidOperation("Slew To Counter Weight Up failed.");
  }
}

// Asks for normal pointing every time; the other pointing state is reached only through the
// SideOfPier setter.
void AlpacaTelescope::SlewToTargetAsync() {
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot SlewToTargetAsync after parked!");
  StartSlewToTarget(true);
}

void AlpacaTelescope::SlewToCoordinatesAsync(double rightAscension, double declination) {
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot SlewToCoordinatesAsync after parked!");
  if (!IsValidCoordinates(rightAscension, declination))
    throw AlpacaException::InvalidValue("Invalid value has been set in SlewToCoordinatesAsync");
  // Stored only after the range check, so refused coordinates leave the previous target in place.
  // The new target stays stored after the slew.
  TargetRightAscension(rightAscension);
  TargetDeclination(declination);
  SlewToTargetAsync();
}

void AlpacaTelescope::SlewToCoordinates(double rightAscension, double declination) {
  BusyFlag busy(common_.ConnectionLock(), slewBusy_, "SlewToCoordinates failed.");
  // These checks are repeated in the async member; made here first, their messages name the member
  // the client called.
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot SlewToCoordinates after parked!");
  if (!IsValidCoordinates(rightAscension, declination))
    throw AlpacaException::InvalidValue("Invalid value has been set in SlewToCoordinates");
  SlewToCoordinatesAsync(rightAscension, declination);
  WaitWhileSlewing("SlewToCoordinates");
  // The end of slewing does not prove arrival, so the position itself is compared with the target
  // as well.
  WaitUntilAtTarget("SlewToCoordinates");
}

void AlpacaTelescope::SlewToTarget() {
  BusyFlag busy(common_.ConnectionLock(), slewBusy_, "SlewToTarget failed.");
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot SlewToTarget after parked!");
  SlewToTargetAsync();
  WaitWhileSlewing("SlewToTarget");
  WaitUntilAtTarget("SlewToTarget");
}

// Polls until the mount stops slewing and returns at once if it is not moving. The limit is read
// again on each pass, so a changed value applies to a wait already running. A stop signalled by
// PauseOrStop ends the wait as a failure.
void AlpacaTelescope::WaitWhileSlewing(const std::string& member) {
  const auto start = std::chrono::steady_clock::now();
  while (Slewing()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(TelescopeDurations().slewWaitMs.load()))
      throw AlpacaException::InvalidOperation(member + " failed.");
    if (PauseOrStop(1)) throw AlpacaException::InvalidOperation(member + " failed.");
  }
}

void AlpacaTelescope::WaitUntilAtTarget(const std::string& member) {
  // The target is read once, so storing another one during the wait does not move the goal.
  const double targetRa = TargetRightAscension();
  const double targetDec = ClampDeclination(TargetDeclination());
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // One time value serves both coordinates, so they describe the same instant. The position is
    // tested before the limit, so a mount already on target succeeds without a pause.
    const std::int64_t now = CurrentUtcTicks();
    if (IsNearTarget(ReadRightAscension(now), ReadDeclination(now), targetRa, targetDec)) return;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(TelescopeDurations().targetWaitMs.load()))
      throw AlpacaException::InvalidOperation(member + " failed.");
    if (PauseOrStop(10)) throw AlpacaException::InvalidOperation(member + " failed.");
  }
}

void AlpacaTelescope::SyncToAltAz(double azimuth, double altitude) {
  EnsureServerReady("SyncToAltAz");
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot SyncToAltAz after parked!");
  // Only mount type "1" can sync in horizontal coordinates; this is checked before any command is
  // sent.
  if (ReadSetting(false, "MountASCOMMountType") != "1")
    throw AlpacaException::NotImplemented("SyncToAltAz is not supported by this mount.");
  if (!IsValidAltAz(azimuth, altitude)) throw AlpacaException::InvalidValue("Invalid value has been set in SyncToAltAz");
  const char* failure = "SyncToAltAz failed.";
  if (!Accepted(SendCommand(mountcmd::SetTargetAzimuth(ToCentiArcseconds(azimuth)), kAccepted)))
    throw AlpacaException::InvalidOperation(failure);
  if (!Accepted(SendCommand(mountcmd::SetTargetAltitude(ToCentiArcseconds(altitude)), kAccepted)))
    throw AlpacaException::InvalidOperation(failure);
  // The pause sits between the accepted target angles and the sync command that uses them.
  Fundamentals::WaitMilliseconds(TelescopeDurations().syncPauseMs.load());
  if (!Accepted(SendCommand(mountcmd::SyncToTarget(), kAccepted))) throw AlpacaException::InvalidOperation(failure);
  // Written only after the mount accepted the sync, so a refusal leaves the stored position alone.
  SetSettingConfirmed(false, "MountAltitude", num::FormatDouble(altitude));
  SetSettingConfirmed(false, "MountAzimuth", num::FormatDouble(azimuth));
}

void AlpacaTelescope::SyncToTarget() {
  EnsureServerReady("SyncToTarget");
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot SyncToTarget after parked!");
  const double declination = ClampDeclination(TargetDeclination());
  const double rightAscension = TargetRightAscension();
  const char* failure = "SyncToTarget failed.";
  if (!Accepted(SendCommand(mountcmd::SetTargetRightAscension(ToCentiArcseconds(rightAscension * 15.0)), kAccepted)))
    throw AlpacaException::InvalidOperation(failure);
  if (!Accepted(SendCommand(mountcmd::SetTargetDeclination(ToCentiArcseconds(declination)), kAccepted)))
    throw AlpacaException::InvalidOperation(failure);
  if (!Accepted(SendCommand(mountcmd::SyncToTarget(), kAccepted))) throw AlpacaException::InvalidOperation(failure);
  // The setting holds degrees, not hours: a target of 6 h is stored as 90. The declination stored
  // is the clamped one the mount received.
  SetSettingConfirmed(false, "MountRightAscension", num::FormatDouble(rightAscension * 15.0));
  SetSettingConfirmed(false, "MountDeclination", num::FormatDouble(declination));
}

void AlpacaTelescope::SyncToCoordinates(double rightAscension, double declination) {
  EnsureServerReady("SyncToCoordinates");
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot SyncToCoordinates after parked!");
  // Follows the ready and park checks, so a refusal there keeps the old target. SyncToTarget then
  // reads these stored values back.
  TargetRightAscension(rightAscension);
  TargetDeclination(declination);
  SyncToTarget();
}

}  // namespace astrovane::alpaca
