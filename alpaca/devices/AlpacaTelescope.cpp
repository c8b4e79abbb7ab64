// The telescope's construction, its shared operations and the properties that report the mount's state.
#include "alpaca/devices/AlpacaTelescope.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "alpaca/server/AlpacaDeviceState.h"
#include "alpaca/server/AlpacaErrors.h"
#include "core/LongWait.h"
#include "core/Settings.h"
#include "core/commands/MountCommandMeaning.h"
#include "core/commands/MountCommands.h"
#include "core/commands/MountReplies.h"
#include "core/queue/InProcessPulseGuiding.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {
namespace {

// Uses the steady clock so that a change of the system time cannot stretch or cut the read
// throttle.
std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A tick is 100 nanoseconds: 86400 seconds times 10000000.
constexpr double kTicksPerDay = 864000000000.0;

}  // namespace

// One instance is shared by all telescopes and created at first use. Its fields are loaded each
// time they are needed, so a change takes effect without building a new telescope.
TelescopeDurationSettings& TelescopeDurations() {
  static TelescopeDurationSettings settings;
  return settings;
}

// The callback given to common_ captures this, so the object must stay in place for as long as
// common_ can call it.
AlpacaTelescope::AlpacaTelescope(std::stop_token stopping)
    : stopping_(std::move(stopping)),
      common_(TelescopeDeviceProfile(), [this](const std::string& command) { OnCommandQueued(command); }) {}

AlpacaTelescope::~AlpacaTelescope() = default;

void AlpacaTelescope::Dispose() { common_.Dispose([this] { ClearClientState(); }); }

// Drops the targets, the restore flags and the slew watch. The busy flags and the site hold are
// not touched.
void AlpacaTelescope::ClearClientState() {
  targetRightAscensionSet_.store(false);
  targetDeclinationSet_.store(false);
  std::lock_guard lock(common_.ConnectionLock());
  restoreTrackingPrimary_ = false;
  restoreTrackingSecondary_ = false;
  watchActive_ = false;
  watchArrived_ = false;
  watchStart_ = 0;
  watchAltitude_ = 0.0;
  watchAzimuth_ = 0.0;
}

// ---- shared operations ----

std::string AlpacaTelescope::ReadSetting(bool general, const std::string& key) {
  return general ? common_.ReadGeneralSetting(key) : common_.ReadSetting(key);
}

void AlpacaTelescope::SetSettingConfirmed(bool general, const std::string& key, const std::string& value) {
  if (general) {
    common_.SetGeneralSettingConfirmed(key, value);
  } else {
    common_.SetSettingConfirmed(key, value);
  }
}

// Missing, unreadable or non-finite text gives the fallback, which keeps NaN and infinity out of
// the callers' arithmetic.
double AlpacaTelescope::ParseStored(bool general, const std::string& key, double fallback) {
  return num::ParseFiniteDouble(ReadSetting(general, key)).value_or(fallback);
}

std::string AlpacaTelescope::SendCommand(const std::string& command, std::int32_t replyLength) {
  return common_.SendCommand(command, replyLength);
}

void AlpacaTelescope::EnsureServerReady(const std::string& member) { common_.EnsureServerReady(member); }

void AlpacaTelescope::OnCommandQueued(const std::string& command) {
  // A command with no known meaning gives null and leaves the watch running.
  const mountcmd::CommandMeaning* meaning = mountcmd::FindCommandMeaning(command);
  // The alt-az slew watches its own arrival; any other motion command ends that watch.
  if (meaning && meaning->ChangesMotion() && meaning->target != mountcmd::TargetUse::HorizontalSlew)
    ClearAltAzSlewWatch();
}

void AlpacaTelescope::ReadThrottle::Pass() {
  const int ms = TelescopeDurations().readThrottleMs.load();
  // A read that comes too early sleeps for the full interval, not for what is left of it: at 100
  // ms, a call 30 ms after the last one waits 100 ms, not 70. The next deadline is counted from
  // the end of that sleep.
  if (SteadyNs() < pendingUntilNs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  pendingUntilNs_.store(SteadyNs() + static_cast<std::int64_t>(ms) * 1000000);
}

// Asks the mount first and stores what it answers; a bad or out-of-range reply falls back to the
// stored pair. On false neither output has been written, so callers must not use them.
bool AlpacaTelescope::RefreshAltAz(double& altitude, double& azimuth) {
  const std::string reply = SendCommand(mountcmd::GetHorizontal(), mountcmd::kHorizontalReplyLength);
  if (const auto read = mountcmd::ParseHorizontal(reply)) {
    if (read->AltitudeInRange() && read->AzimuthInRange()) {
      // The reply counts hundredths of an arcsecond, 360000 to a degree: 16200000 is 45 degrees.
      altitude = read->altitude / 360000.0;
      azimuth = read->azimuth / 360000.0;
      SetSettingConfirmed(false, "MountAltitude", num::FormatDouble(altitude));
      SetSettingConfirmed(false, "MountAzimuth", num::FormatDouble(azimuth));
      return true;
    }
  }
  const auto storedAltitude = num::ParseFiniteDouble(ReadSetting(false, "MountAltitude"));
  const auto storedAzimuth = num::ParseFiniteDouble(ReadSetting(false, "MountAzimuth"));
  if (!storedAltitude || !storedAzimuth) return false;
  altitude = *storedAltitude;
  azimuth = *storedAzimuth;
  return true;
}

// Takes azimuth before altitude, the reverse of RefreshAltAz() and IsNearAltAz(); since both are
// doubles, a swap would compile unnoticed.
void AlpacaTelescope::StartAltAzSlewWatch(double azimuth, double altitude) {
  std::lock_guard lock(common_.ConnectionLock());
  watchActive_ = true;
  watchArrived_ = false;
  // The start time also identifies the watch: CheckAltAzSlewWatch() compares it to tell this slew
  // from a later one.
  watchStart_ = CurrentJulianMilliseconds();
  watchAltitude_ = altitude;
  watchAzimuth_ = azimuth;
}

void AlpacaTelescope::ClearAltAzSlewWatch() {
  std::lock_guard lock(common_.ConnectionLock());
  watchActive_ = false;
  watchArrived_ = false;
  watchStart_ = 0;
  watchAltitude_ = 0.0;
  watchAzimuth_ = 0.0;
}

bool AlpacaTelescope::IsAltAzSlewWatched() {
  std::lock_guard lock(common_.ConnectionLock());
  return watchActive_;
}

// Within one arcminute on both axes. Azimuths are expected in one turn and compared the short way
// round: 359.995 against 0.005 differs by 359.99, which becomes 0.01 and passes.
bool AlpacaTelescope::IsNearAltAz(double altitude, double azimuth, double targetAltitude, double targetAzimuth) {
  constexpr double kTolerance = 1.0 / 60.0;
  double d = std::abs(azimuth - targetAzimuth);
  if (d > 180.0) d = 360.0 - d;
  return std::abs(altitude - targetAltitude) <= kTolerance && d <= kTolerance;
}

// Returns whether the watch decides the answer; slewing counts only when it does. Until arrival it
// reports true whatever the status says. After arrival it reports false, even while the status
// lags behind, until the status goes idle or the mount leaves the target.
bool AlpacaTelescope::CheckAltAzSlewWatch(bool statusSlewing, bool& slewing) {
  bool active, arrived;
  std::int64_t start;
  double targetAltitude, targetAzimuth;
  {
    // Works on a copy so that the lock is not held during the mount query below.
    std::lock_guard lock(common_.ConnectionLock());
    active = watchActive_;
    arrived = watchArrived_;
    start = watchStart_;
    targetAltitude = watchAltitude_;
    targetAzimuth = watchAzimuth_;
  }
  if (!active) return false;
  double altitude = 0.0, azimuth = 0.0;
  if (!arrived) {
    slewing = true;
    // For the hold time after the start the slew counts as running without asking the mount.
    if (CurrentJulianMilliseconds() - start < TelescopeDurations().predictionHoldMs.load()) return true;
    // An unknown position cannot prove arrival, so the slew goes on.
    if (!RefreshAltAz(altitude, azimuth)) return true;
    if (!IsNearAltAz(altitude, azimuth, targetAltitude, targetAzimuth)) return true;
    {
      std::lock_guard lock(common_.ConnectionLock());
      // Another thread may have cleared or restarted the watch during the query. The start time
      // keeps the arrival of an old slew from ending a new one.
      if (watchActive_ && !watchArrived_ && watchStart_ == start) watchArrived_ = true;
    }
    slewing = false;
    return true;
  }
  slewing = false;
  // Status and watch agree that the mount stands still, so the watch is no longer needed.
  if (!statusSlewing) {
    ClearAltAzSlewWatch();
    return true;
  }
  if (!RefreshAltAz(altitude, azimuth)) return true;
  if (IsNearAltAz(altitude, azimuth, targetAltitude, targetAzimuth)) return true;
  // The mount has moved away from where the slew ended: the status speaks again.
  ClearAltAzSlewWatch();
  return false;
}

void AlpacaTelescope::HoldSlewingAfterSiteChange() {
  std::lock_guard lock(common_.ConnectionLock());
  siteHoldUntil_ = CurrentJulianMilliseconds() + TelescopeDurations().siteHoldMs.load();
}

// Masking applies only while no home search, park, unpark or slew is marked as running, so that
// real motion is still reported. A hold time of 0 means none was set.
bool AlpacaTelescope::IsSiteHoldMaskingSlewing() {
  const std::int64_t now = CurrentJulianMilliseconds();
  std::lock_guard lock(common_.ConnectionLock());
  if (findHomeBusy_ || parkBusy_ || unparkBusy_ || slewBusy_ || watchActive_) return false;
  return siteHoldUntil_ != 0 && now <= siteHoldUntil_;
}

std::int64_t AlpacaTelescope::MountUtcTicks() {
  const auto delta = num::ParseFiniteDouble(ReadSetting(false, "MountDeltaTime"));
  if (!delta) return kMountTimeFloorTicks;
  // The stored difference is in days, positive when the mount's clock is behind: 0.5 is
  // 432000000000 ticks, which puts the mount 12 hours back.
  const double lag = *delta * kTicksPerDay;
  // A lag beyond any date leaves the floor.
  if (!(std::abs(lag) < 9.0e18)) return kMountTimeFloorTicks;
  const std::int64_t ticks = CurrentUtcTicks() - static_cast<std::int64_t>(lag);
  return ticks > kMountTimeFloorTicks ? ticks : kMountTimeFloorTicks;
}

double AlpacaTelescope::ReadRightAscension(std::int64_t nowTicks) {
  double hours = 0.0;
  // A position from running pulse guiding takes precedence over the stored one. The stored value
  // is in degrees and is divided by 15 for hours: 150 gives 10.
  if (InProcessPulseGuiding::TryGetRightAscension(nowTicks, hours)) return hours;
  return ParseStored(false, "MountRightAscension", 0.0) / 15.0;
}

double AlpacaTelescope::ReadDeclination(std::int64_t nowTicks) {
  double degrees = 0.0;
  if (InProcessPulseGuiding::TryGetDeclination(nowTicks, degrees)) return degrees;
  return ParseStored(false, "MountDeclination", 0.0);
}

// One stored number holds both rates: the hundreds are right ascension and the last two digits
// declination, each in percent of 15 arcseconds per second. One percent is 1/24000 degree per
// second, so 5050 gives 50 / 24000, about 0.00208, on both axes.
double AlpacaTelescope::ReadGuideRateRightAscension() {
  const auto value = num::ParseInt32(ReadSetting(false, "MountGuidingRate"));
  if (!value) return kDefaultGuideRate;
  const std::int32_t q = *value / 100;
  return q >= 1 && q <= 90 ? q / 24000.0 : kDefaultGuideRate;
}

double AlpacaTelescope::ReadGuideRateDeclination() {
  const auto value = num::ParseInt32(ReadSetting(false, "MountGuidingRate"));
  if (!value) return kDefaultGuideRate;
  const std::int32_t r = *value % 100;
  // The limits differ from those of right ascension: 5005 leaves 5, so declination takes the
  // default while right ascension still uses 50. A negative stored number has no positive
  // remainder and also gives the default.
  return r >= 10 && r <= 99 ? r / 24000.0 : kDefaultGuideRate;
}

bool AlpacaTelescope::IsAnySlewingAxis(const std::string& value) {
  // Any other text, including an empty one, counts as standing still.
  return value == "01" || value == "10" || value == "11";
}

// ---- state ----

AlpacaAlignmentMode AlpacaTelescope::AlignmentMode() {
  // An unknown type throws here, and the error also reaches callers of IsPulseGuiding() and
  // SideOfPier(), which ask for the mode first.
  const std::string type = ReadSetting(false, "MountASCOMMountType");
  if (type == "0") return AlpacaAlignmentMode::GermanPolar;
  if (type == "1") return AlpacaAlignmentMode::AltAz;
  if (type == "2") return AlpacaAlignmentMode::Polar;
  throw AlpacaException::InvalidValue("Invalid value has been set in AlignmentMode");
}

double AlpacaTelescope::Altitude() {
  double altitude = 0.0, azimuth = 0.0;
  // The mount is queried only during a watched slew; otherwise, or when the query yields nothing,
  // the stored value answers.
  if (IsAltAzSlewWatched() && RefreshAltAz(altitude, azimuth)) return altitude;
  return ParseStored(false, "MountAltitude", 0.0);
}

double AlpacaTelescope::Azimuth() {
  double altitude = 0.0, azimuth = 0.0;
  if (IsAltAzSlewWatched() && RefreshAltAz(altitude, azimuth)) return azimuth;
  return ParseStored(false, "MountAzimuth", 0.0);
}

double AlpacaTelescope::RightAscension() { return ReadRightAscension(CurrentUtcTicks()); }

double AlpacaTelescope::Declination() { return ReadDeclination(CurrentUtcTicks()); }

double AlpacaTelescope::SiderealTime() {
  const auto delta = num::ParseFiniteDouble(ReadSetting(false, "MountDeltaSiderealTime"));
  if (!delta) return 0.0;
  // Ticks count from the start of year 1, whose Julian date is 1721425.5.
  const double julianDate = static_cast<double>(MountUtcTicks()) / kTicksPerDay + 1721425.5;
  // The stored difference is an angle in degrees; the sky turns about 1.0027379 times in a solar
  // day.
  const double x = *delta + julianDate * 360.0 * 1.0027378119113546;
  // Rounding down keeps the angle in one turn for negative values too, and 15 degrees make an
  // hour: 375 becomes 15, which is 1 hour.
  return (x - 360.0 * std::floor(x / 360.0)) / 15.0;
}

bool AlpacaTelescope::CanFindHome() { return ReadSetting(false, "MountASCOMCanSearchZero") == "1"; }

bool AlpacaTelescope::CanSyncAltAz() { return ReadSetting(false, "MountASCOMMountType") == "1"; }

bool AlpacaTelescope::AtHome() {
  // Runs before the capability test, so polling is slowed on mounts without a home search too.
  // AtHome(), AtPark() and Slewing() each have their own throttle and do not delay one another.
  atHomeThrottle_.Pass();
  if (!CanFindHome()) return false;
  return ReadSetting(false, "MountHome") == "1";
}

bool AlpacaTelescope::AtPark() {
  atParkThrottle_.Pass();
  return ReadSetting(false, "MountParked") == "1";
}

bool AlpacaTelescope::Tracking() { return ReadSetting(false, "MountTracking") == "1"; }

bool AlpacaTelescope::Slewing() {
  slewingThrottle_.Pass();
  const bool statusSlewing = IsAnySlewingAxis(ReadSetting(false, "MountSlewing"));
  bool slewing = false;
  // The watch has the first word, then the site hold, then the raw status. The hold can only turn
  // true into false, never the reverse.
  if (CheckAltAzSlewWatch(statusSlewing, slewing)) return slewing;
  if (statusSlewing && IsSiteHoldMaskingSlewing()) return false;
  return statusSlewing;
}

bool AlpacaTelescope::IsPulseGuiding() {
  if (AlignmentMode() == AlpacaAlignmentMode::AltAz)
    throw AlpacaException::NotImplemented("IsPulseGuiding is not supported by this mount.");
  // Starts as false, the answer when no guiding state is supplied, because the call's result is
  // not looked at.
  bool guiding = false;
  InProcessPulseGuiding::TryIsGuiding(CurrentUtcTicks(), guiding);
  return guiding;
}

AlpacaPierSide AlpacaTelescope::SideOfPier() {
  if (AlignmentMode() != AlpacaAlignmentMode::GermanPolar)
    throw AlpacaException::NotImplemented("SideOfPier is not supported by this mount.");
  // Unreadable pier text answers Unknown rather than an error.
  const std::string pier = ReadSetting(false, "MountPier");
  if (pier == "0") return AlpacaPierSide::East;
  if (pier == "1") return AlpacaPierSide::West;
  return AlpacaPierSide::Unknown;
}

AlpacaDateTime AlpacaTelescope::UTCDate() {
  // A mount time that cannot be read does not fail below but answers the floor date, so readiness
  // is checked first.
  EnsureServerReady("UTCDate");
  return AlpacaDateTime::Utc(MountUtcTicks());
}

// The entries use the public getters, with all their effects: three of them can sleep in a
// throttle, a watched slew can query the mount, and SideOfPier() throws on a mount that is not
// German polar.
std::vector<AlpacaStateValue> AlpacaTelescope::DeviceState() {
  AlpacaDeviceStateBuilder builder;
  AddStateEntry(builder, "Altitude", [&] { return Altitude(); });
  AddStateEntry(builder, "AtHome", [&] { return AtHome(); });
  AddStateEntry(builder, "AtPark", [&] { return AtPark(); });
  AddStateEntry(builder, "Azimuth", [&] { return Azimuth(); });
  AddStateEntry(builder, "Declination", [&] { return Declination(); });
  AddStateEntry(builder, "IsPulseGuiding", [&] { return IsPulseGuiding(); });
  AddStateEntry(builder, "RightAscension", [&] { return RightAscension(); });
  AddStateEntry(builder, "SideOfPier", [&] { return static_cast<std::int32_t>(SideOfPier()); });
  AddStateEntry(builder, "SiderealTime", [&] { return SiderealTime(); });
  AddStateEntry(builder, "Slewing", [&] { return Slewing(); });
  AddStateEntry(builder, "Tracking", [&] { return Tracking(); });
  AddStateEntry(builder, "UTCDate", [&] { return UTCDate(); });
  return builder.Build();
}

const std::vector<std::string>& AlpacaTelescope::SupportedActions() const {
  static const std::vector<std::string> actions = {"ForceTargetSet", "CalN", "CalS", "CalE", "CalW"};
  return actions;
}

// Returns true when the caller should give up, false when the pause ran its full length.
bool AlpacaTelescope::PauseOrStop(int ms) {
  // Each pause is a step of a long wait (a park, a slew, homing): the server gives this request's
  // connections to another thread at the first one, and its stop ends the wait.
  const std::stop_token ownerStop = BeginLongWait();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (stopping_.stop_requested() || ownerStop.stop_requested()) return true;
    // Short steps let a stop end the pause after about a millisecond instead of after the whole
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Catches a stop that came during the last step, and one already requested when ms is 0 and the
  // loop never runs.
  return stopping_.stop_requested() || ownerStop.stop_requested();
}

}  // namespace astrovane::alpaca
