// The telescope's settable members: guide rates, tracking rates, site, targets, Tracking, UTCDate, settle
// time, refraction, the two offset rates and the optics.
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "alpaca/devices/AlpacaTelescope.h"
#include "alpaca/devices/AlpacaTelescopeCommands.h"
#include "alpaca/server/AlpacaErrors.h"
#include "core/commands/MountCommands.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {
namespace {

// The mount answers "1" to a command it takes and "0" to one it refuses.
constexpr std::int32_t kAccepted = mountcmd::kAcceptedReplyLength;

using telescope::ToInt32Checked;

// J2000.0 (2000-01-01 12:00 UTC) in milliseconds of ticks.
constexpr std::int64_t kJ2000Milliseconds = 63082324800000LL;

// One axis's rate of the stored "MountGuidingRate" (two digits at start, of four in all).
std::optional<int> StoredRate(const std::string& stored, std::size_t start) {
  // Right ascension starts at 0 and declination at 2: "5030" gives 50 and 30. Only the requested
  // pair is tested for digits, so "50xx" still yields the right ascension rate.
  if (stored.size() != 4) return std::nullopt;
  const std::string digits = stored.substr(start, 2);
  if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9') return std::nullopt;
  return (digits[0] - '0') * 10 + (digits[1] - '0');
}

// A number that is not finite fails every range test.
bool InRange(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

// Local wall-clock ticks to UTC ticks by the system's zone rules.
std::int64_t LocalTicksToUtc(std::int64_t ticks) {
  constexpr std::int64_t kTicksPerSecond = 10000000;
  // Whole seconds since 1970. The fraction dropped here is not lost, because the result below
  // shifts the original ticks.
  const std::int64_t unixSeconds = ticks / kTicksPerSecond - 62135596800LL;
  std::tm tm{};
  const std::time_t asUtc = static_cast<std::time_t>(unixSeconds);
  if (!gmtime_r(&asUtc, &tm)) return ticks;
  // gmtime_r only splits the wall-clock reading into calendar fields; mktime then reads those
  // fields as local time. The -1 makes it work out daylight saving for that date itself.
  tm.tm_isdst = -1;
  const std::time_t local = mktime(&tm);
  if (local == static_cast<std::time_t>(-1)) return ticks;
  // Adds the zone difference. In a zone two hours ahead of UTC, 14:00 local comes back from mktime
  // as 12:00 UTC, a difference of -7200 seconds.
  return ticks + (static_cast<std::int64_t>(local) - unixSeconds) * kTicksPerSecond;
}

}  // namespace

// ---- guide rates ----

double AlpacaTelescope::GuideRateRightAscension() {
  if (AlignmentMode() == AlpacaAlignmentMode::AltAz)
    throw AlpacaException::NotImplemented("GuideRateRightAscension is not supported by this mount.");
  // The reply is not used here. The command goes first so that the mount has been asked for its
  // rates before the value is read.
  SendCommand(mountcmd::GetGuidingRates(), mountcmd::kGuidingRatesReplyLength);
  return ReadGuideRateRightAscension();
}

double AlpacaTelescope::GuideRateDeclination() {
  if (AlignmentMode() == AlpacaAlignmentMode::AltAz)
    throw AlpacaException::NotImplemented("GuideRateDeclination is not supported by this mount.");
  SendCommand(mountcmd::GetGuidingRates(), mountcmd::kGuidingRatesReplyLength);
  return ReadGuideRateDeclination();
}

// One mount command sets both axes' rates, so the declination rate has to be fetched and sent back
// unchanged. The store is written last, after the mount has accepted the pair.
void AlpacaTelescope::GuideRateRightAscension(double value) {
  if (AlignmentMode() == AlpacaAlignmentMode::AltAz)
    throw AlpacaException::NotImplemented("GuideRateRightAscension is not supported by this mount.");
  // Turns degrees per second into the mount's two-digit number: 0.0020833 * 24000 = 50.
  const double scaled = value * 24000.0;
  if (!std::isfinite(scaled)) throw AlpacaException::InvalidValue("Invalid value has been set in GuideRateRightAscension");
  const std::int32_t n = ToInt32Checked(scaled);
  if (n < 1 || n > 90) throw AlpacaException::InvalidValue("Invalid value has been set in GuideRateRightAscension");
  SendCommand(mountcmd::GetGuidingRates(), mountcmd::kGuidingRatesReplyLength);
  const std::string stored = ReadSetting(false, "MountGuidingRate");
  // Without both stored rates the other axis's rate is unknown, so nothing can be sent for this one.
  const auto declinationRate = StoredRate(stored, 2);
  if (!declinationRate) throw AlpacaException::InvalidOperation("Set GuideRateRightAscension failed.");
  if (SendCommand(mountcmd::SetGuidingRates(n, *declinationRate), kAccepted) != "1")
    throw AlpacaException::InvalidOperation("Set GuideRateRightAscension failed.");
  // Zero padding keeps the text at the four characters StoredRate demands: 5 and 50 are stored as
  // "0550", where "550" would no longer parse.
  SetSettingConfirmed(false, "MountGuidingRate", fmt::format("{:02}{:02}", n, *declinationRate));
}

// Mirror of the right ascension setter: here the first pair of digits is kept and the second
// replaced.
void AlpacaTelescope::GuideRateDeclination(double value) {
  if (AlignmentMode() == AlpacaAlignmentMode::AltAz)
    throw AlpacaException::NotImplemented("GuideRateDeclination is not supported by this mount.");
  const double scaled = value * 24000.0;
  if (!std::isfinite(scaled)) throw AlpacaException::InvalidValue("Invalid value has been set in GuideRateDeclination");
  const std::int32_t n = ToInt32Checked(scaled);
  // The limits differ from those of right ascension: 0.0003 scales to 7.2 and rounds to 7, which
  // is refused here but accepted there.
  if (n < 10 || n > 99) throw AlpacaException::InvalidValue("Invalid value has been set in GuideRateDeclination");
  SendCommand(mountcmd::GetGuidingRates(), mountcmd::kGuidingRatesReplyLength);
  const std::string stored = ReadSetting(false, "MountGuidingRate");
  const auto rightAscensionRate = StoredRate(stored, 0);
  if (!rightAscensionRate) throw AlpacaException::InvalidOperation("Set GuideRateDeclination failed.");
  if (SendCommand(mountcmd::SetGuidingRates(*rightAscensionRate, n), kAccepted) != "1")
    throw AlpacaException::InvalidOperation("Set GuideRateDeclination failed.");
  SetSettingConfirmed(false, "MountGuidingRate", fmt::format("{:02}{:02}", *rightAscensionRate, n));
}

// ---- tracking rates ----

const std::vector<AlpacaDriveRate>& AlpacaTelescope::TrackingRates() const {
  // Static, so the returned reference stays valid after the call and is shared by all instances.
  static const std::vector<AlpacaDriveRate> rates = {AlpacaDriveRate::Sidereal};
  return rates;
}

// Sidereal is accepted without a mount command, since it is the one rate TrackingRate reports.
void AlpacaTelescope::TrackingRate(std::int32_t value) {
  if (value != static_cast<std::int32_t>(AlpacaDriveRate::Sidereal))
    throw AlpacaException::InvalidValue("TrackingRateInvalid value has been set in ");
}

// ---- site ----

double AlpacaTelescope::SiteElevation() { return ParseStored(true, "Elevation", 0.0); }
double AlpacaTelescope::SiteLatitude() { return ParseStored(true, "Latitude", 0.0); }
double AlpacaTelescope::SiteLongitude() { return ParseStored(true, "Longitude", 0.0); }

void AlpacaTelescope::SiteElevation(double value) {
  if (!InRange(value, -300, 10000))
    throw AlpacaException::InvalidValue("Invalid value has been set in SiteElevation. Value:" + num::FormatDouble(value));
  // Elevation is only stored; unlike latitude and longitude, it is not sent to the mount.
  SetSettingConfirmed(true, "Elevation", num::FormatDouble(value));
}

void AlpacaTelescope::SiteLatitude(double value) {
  if (!InRange(value, -90, 90)) throw AlpacaException::InvalidValue("Invalid value has been set in SiteLatitude");
  // The mount goes first: if it refuses, the exception leaves the stored latitude as it was. A
  // latitude of 45.5 is sent as 16380000.
  if (SendCommand(mountcmd::SetLatitude(telescope::ToCentiArcseconds(value)), kAccepted) != "1")
    throw AlpacaException::InvalidOperation("SiteLatitude failed.");
  SetSettingConfirmed(true, "Latitude", num::FormatDouble(value));
  HoldSlewingAfterSiteChange();
}

void AlpacaTelescope::SiteLongitude(double value) {
  if (!InRange(value, -180, 180)) throw AlpacaException::InvalidValue("Invalid value has been set in SiteLongitude");
  if (SendCommand(mountcmd::SetLongitude(telescope::ToCentiArcseconds(value)), kAccepted) != "1")
    throw AlpacaException::InvalidOperation("SiteLongitude failed.");
  SetSettingConfirmed(true, "Longitude", num::FormatDouble(value));
  // Starts the hold after both the mount and the store have the new longitude, so its time is not
  // used up by those two steps.
  HoldSlewingAfterSiteChange();
}

// ---- targets ----

double AlpacaTelescope::TargetRightAscension() {
  // The flag decides, not the store: a value may be stored there although this client has set no
  // target.
  if (!targetRightAscensionSet_.load())
    throw AlpacaException::ValueNotSet("Value has not been set in TargetRightAscension");
  // The store keeps right ascension in degrees: 187.5 is returned as 12.5 hours.
  return ParseStored(false, "MountTargetRightAscension", 0.0) / 15.0;
}

double AlpacaTelescope::TargetDeclination() {
  if (!targetDeclinationSet_.load()) throw AlpacaException::ValueNotSet("Value has not been set in TargetDeclination");
  return ParseStored(false, "MountTargetDeclination", 0.0);
}

void AlpacaTelescope::TargetRightAscension(double hours) {
  // Not InRange, because the upper end is excluded: 24 hours is refused, while 0 is accepted.
  if (!std::isfinite(hours) || hours < 0.0 || hours >= 24.0)
    throw AlpacaException::InvalidValue("Invalid value has been set in TargetRightAscension");
  SetSettingConfirmed(false, "MountTargetRightAscension", num::FormatDouble(hours * 15.0));
  // Raised after the write, so a write that throws does not mark the target as set.
  targetRightAscensionSet_.store(true);
}

void AlpacaTelescope::TargetDeclination(double degrees) {
  if (!InRange(degrees, -90, 90)) throw AlpacaException::InvalidValue("Invalid value has been set in TargetDeclination");
  SetSettingConfirmed(false, "MountTargetDeclination", num::FormatDouble(degrees));
  targetDeclinationSet_.store(true);
}

// ---- tracking and time ----

void AlpacaTelescope::Tracking(bool value) {
  // Comes before the park test, so asking for the state that already holds is no error even when
  // parked, and no command is sent.
  if (value == Tracking()) return;
  if (AtPark()) throw AlpacaException::InvalidWhileParked("Cannot set Tracking after parked!");
  if (SendCommand(mountcmd::SetTracking(value), kAccepted) != "1") throw AlpacaException::InvalidOperation("Tracking failed.");
}

void AlpacaTelescope::UTCDate(const AlpacaDateTime& value) {
  EnsureServerReady("UTCDate");
  // Every kind other than Utc is taken as local time of the server's zone.
  const std::int64_t ticks = value.Kind == AlpacaDateTimeKind::Utc ? value.Ticks : LocalTicksToUtc(value.Ticks);
  // Ten thousand ticks make a millisecond, and the division drops anything finer. Noon UTC on
  // 2000-01-01 gives 0, earlier times are negative.
  const std::int64_t sinceJ2000 = ticks / 10000 - kJ2000Milliseconds;
  if (!mountcmd::MountClockHolds(sinceJ2000)) throw AlpacaException::InvalidValue("Invalid value has been set in UTCDate");
  if (SendCommand(mountcmd::SetTime(sinceJ2000), kAccepted) != "1")
    throw AlpacaException::InvalidOperation("UTCDate failed.");
}

void AlpacaTelescope::SlewSettleTime(std::int16_t value) {
  if (value < 0) throw AlpacaException::InvalidValue("Invalid value has been set in SlewSettleTime");
  // Kept in this instance only; no setting is written and no command sent.
  slewSettleTime_.store(value);
}

// ---- refraction and offset rates ----

bool AlpacaTelescope::DoesRefraction() { return ReadSetting(false, "MountASCOMRefractionEnabled") == "1"; }

// Writing the current value back is accepted, so a client that restores what it read gets no
// error; only a real change is refused.
void AlpacaTelescope::DoesRefraction(bool value) {
  if (value == DoesRefraction()) return;
  throw AlpacaException::NotImplemented("DoesRefraction is not supported by this mount.");
}

void AlpacaTelescope::DeclinationRate(double) {
  throw AlpacaException::NotImplemented("DeclinationRate is not supported by this mount.");
}

void AlpacaTelescope::RightAscensionRate(double) {
  throw AlpacaException::NotImplemented("RightAscensionRate is not supported by this mount.");
}

// ---- optics ----

double AlpacaTelescope::ApertureDiameter() {
  const auto millimetres = num::ParseFiniteDouble(ReadSetting(false, "OTAPrimaryDiameter"));
  // Millimetres to metres with a floor: 200 gives 0.2, while 10 or less, or text that is not a
  // number, gives 0.01.
  return millimetres && *millimetres > 10.0 ? *millimetres / 1000.0 : 0.01;
}

double AlpacaTelescope::FocalLength() {
  const auto millimetres = num::ParseFiniteDouble(ReadSetting(false, "OTAPrimaryFocalLength"));
  // The same scheme with a floor of 24 mm: 800 gives 0.8.
  return millimetres && *millimetres > 24.0 ? *millimetres / 1000.0 : 0.024;
}

// Area of a full circle, pi/4 times the diameter squared, in square metres: 0.2 gives about
// 0.0314. No central obstruction is subtracted.
double AlpacaTelescope::ApertureArea() { return ApertureDiameter() * (ApertureDiameter() * 0.7853981633974483); }

}  // namespace astrovane::alpaca
