// Mount status polling (":GLS#", ":GUT#", ":GEP#", ":GAC#"), the mount clock and the clock setting.
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/Language.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/commands/MountCommands.h"
#include "core/commands/MountReplies.h"
#include "core/link/Links.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/MountAstronomy.h"
#include "core/relay/RelayText.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane {
namespace {

using Device = CommunicationDevice;

// Sends a query and reads its reply in two steps, each under the link's lock. False when the receive
// itself judged the reply invalid: it has counted and logged it already.
bool Query(const std::string& command, int length, std::string& reply) {
  Fundamentals::SendCommand(Device::Mount, command);
  reply = Fundamentals::ReceiveReply(Device::Mount, length);
  return !relay::IsBlankReply(reply);
}

// For replies that arrived but failed parsing or a range check; Query's own failures are left out,
// so one bad exchange is recorded once. It returns nothing, which lets ReadMountPosition leave
// with "return Refuse(...)".
void Refuse(const char* text) { Fundamentals::RecordReceiveError(Device::Mount, text); }

// Writes a live-status key unless a command claimed it within the last two seconds: only when its
// companion holds a time that has passed.
void WriteUnlessClaimed(const std::string& key, const std::string& value) {
  // The current time passed here is what the companion's time is compared with, so a fresh
  // command's predicted value is not overwritten by a reply that still shows the state before it.
  Fundamentals::WriteUnlessClaimed(Fundamentals::MountStore(), key, value, CurrentJulianMilliseconds());
}

// Spreads one state code over the settings keys and the window texts. The code must lie in 0 to 7
// because it indexes both name tables below unchecked; the caller turns away higher codes first.
void WriteStateKeys(int state) {
  MountStatus& s = SharedMountStatus();
  // A meridian flip (4) counts as slewing just as a normal slew (2) does.
  const bool slewing = state == 2 || state == 4;
  WriteUnlessClaimed("MountSlewing", slewing ? "11" : "00");
  // During a slew the tracking key keeps its previous value. Codes 1, 3 and 5 all count as
  // tracking, so guiding and PEC playback report "1" as well.
  if (!slewing) WriteUnlessClaimed("MountTracking", (state == 1 || state == 3 || state == 5) ? "1" : "0");
  WriteUnlessClaimed("MountParked", state == 6 ? "1" : "0");
  // A parked mount leaves the home key as it was. This write ignores claims, unlike the three
  // above.
  if (state != 6) Fundamentals::SetSetting("MountHome", state == 7 ? "1" : "0");
  // The pending search survives code 2, the movement towards the zero position, and code 7, the
  // arrival there. Any other state ends it.
  if (state != 2 && state != 7) s.ZeroSearchPending.store(false);

  // The order of both tables is the mount's state code, so entries must not be moved.
  static const char* const kEnglish[] = {"Stopped", "Tracking", "Slewing", "Auto-Guiding", "Meridian Flipping",
                                         "Tracking with PEC Enabled", "Parked", "Stopped at Zero Position"};
  static const char* const kChinese[] = {"停止", "正在跟踪", "正在运动", "正在自动导星", "正在中天反转",
                                         "正在使用PEC数据进行跟踪", "已归位", "在零位停止"};
  s.DisplayStrings.Set(MountText::SystemStatus, ByLanguage(IsChinese(), kEnglish[state], kChinese[state]));
  s.DisplayStrings.Set(MountText::ParkCaption, state == 6 ? ByLanguage(IsChinese(), "Unpark", "解除归位")
                                                          : ByLanguage(IsChinese(), "Park", "归位"));
}

}  // namespace

// Works through the reply field by field and returns true only when every check passes. Fields are
// published as they are reached, so after a false result the earlier ones may already be new while
// the later ones are still from a previous poll.
bool MountDomeRelay::PollMountLocationAndStatus() {
  MountStatus& s = SharedMountStatus();
  std::string reply;
  if (!Query(mountcmd::GetLocationAndStatus(), mountcmd::kLocationAndStatusReplyLength, reply)) return false;
  const auto status = mountcmd::ParseLocationAndStatus(reply);
  if (!status) {
    Refuse("ERROR: Mount status is illegal!");
    return false;
  }
  // The site is taken over only while this flag is set; the fields after this block are handled on
  // each poll.
  if (s.RefreshBasicInformation.load()) {
    const std::int32_t longitude = status->longitude;
    // Angles come in hundredths of an arcsecond, 360000 to a degree, so the limit is 180 degrees
    // either way. A site value out of range ends the poll without recording a receive error.
    if (longitude < -64800000 || longitude > 64800000) return false;
    s.SiteLongitude.store(longitude / 360000.0);
    Fundamentals::SetSetting(true, "Longitude", num::FormatDouble(longitude / 360000.0));
    s.DisplayStrings.Set(MountText::SiteLongitude, relay::FormatLongitude(longitude));

    if (status->latitudeFromSouthPole > 64800000) return false;
    // The mount counts latitude upwards from the south pole. A reply of 43200000 becomes 10800000,
    // which is 30 degrees north; 0 becomes 90 degrees south.
    const std::int32_t latitude = status->latitudeFromSouthPole - 32400000;
    const double latitudeDegrees = latitude / 360000.0;
    s.SiteLatitude.store(latitudeDegrees);
    // The mount's hemisphere setting follows the site, judged with the hemisphere known before this reply.
    if (latitudeDegrees > 10.0 && !s.NorthernHemisphere.load()) QueueMountCommand(mountcmd::SetHemisphere(true), mountcmd::kAcceptedReplyLength);
    // Between 10 degrees south and 10 degrees north neither command is queued, so a site near the
    // equator keeps the hemisphere the mount already has. The command only goes out in a later
    // pass.
    if (latitudeDegrees < -10.0 && s.NorthernHemisphere.load()) QueueMountCommand(mountcmd::SetHemisphere(false), mountcmd::kAcceptedReplyLength);
    Fundamentals::SetSetting(true, "Latitude", num::FormatDouble(latitudeDegrees));
    // The bound is one unit above 10 degrees, so exactly 3600000 still counts as near the equator.
    s.NearEquator.store(std::abs(latitude) < 3600001);
    s.DisplayStrings.Set(MountText::SiteLatitude, relay::FormatSignedDegrees(latitude));
  }

  const int gps = status->gps;
  s.GpsState.store(gps);
  if (gps > 2) {
    Refuse("ERROR: Mount GPS status is invalid!");
    return false;
  }
  static const char* const kGpsEnglish[] = {"NO GPS module", "GPS ON", "GPS OK"};
  static const char* const kGpsChinese[] = {"无GPS模块", "GPS 正常", "GPS 数据已接收"};
  s.DisplayStrings.Set(MountText::Gps, ByLanguage(IsChinese(), kGpsEnglish[gps], kGpsChinese[gps]));

  const int state = status->state;
  s.MountState.store(state);
  // This has to come before WriteStateKeys, which uses the code as a table index.
  if (state > 7) {
    Refuse("ERROR: Mount system status is invalid!");
    return false;
  }
  WriteStateKeys(state);

  const int rate = status->trackingRate;
  if (rate > 5) {
    Refuse("ERROR: Mount tracking rate is invalid!");
    return false;
  }
  // Codes 4 and 5 are not presets: they clear the flag but leave TrackingRateCode and
  // LastTrackingRateCode at the last preset rate seen.
  if (rate == 4) {
    s.PresetTrackingRate.store(false);
    s.DisplayStrings.Set(MountText::TrackingRate, ByLanguage(IsChinese(), "Tracking Rate: Custom", "跟踪速率:自定义"));
  } else if (rate == 5) {
    s.PresetTrackingRate.store(false);
    const int model = Fundamentals::MountModelCode.load();
    // For other models the rate text stays what it was.
    if (model == 10 || model == 11)
      s.DisplayStrings.Set(MountText::TrackingRate,
                           ByLanguage(IsChinese(), "Tracking Rate: 1/2 Sidereal", "跟踪速率:1/2恒星速"));
  } else {
    const int code = rate;
    s.PresetTrackingRate.store(true);
    s.TrackingRateCode.store(code);
    s.LastTrackingRateCode.store(code);
    static const char* const kRateEnglish[] = {"Tracking Rate: Sidereal", "Tracking Rate: Lunar", "Tracking Rate: Solar"};
    static const char* const kRateChinese[] = {"跟踪速率:恒星速", "跟踪速率:月球速", "跟踪速率:太阳速"};
    // Code 3 also reaches this branch and is stored as a preset, but the tables hold only three
    // names, so the displayed text is left unchanged.
    if (code <= 2)
      s.DisplayStrings.Set(MountText::TrackingRate, ByLanguage(IsChinese(), kRateEnglish[code], kRateChinese[code]));
  }

  const int centering = status->centeringRate;
  if (centering < 1) {
    Refuse("ERROR: Mount centering rate is invalid!");
    return false;
  }
  // The mount counts centering rates from 1 and the program from 0: a reply of 1 is stored and
  // shown as 0.
  s.CenteringRateIndex.store(centering - 1);
  s.DisplayStrings.Set(MountText::CenteringRate, num::FormatInt(centering - 1));

  if (status->hemisphere != 0 && status->hemisphere != 1) {
    Refuse("ERROR: Mount Hemisphere is invalid!");
    return false;
  }
  const bool north = status->hemisphere == 1;
  // Stored only now, after the site block has compared the latitude with the previous value.
  s.NorthernHemisphere.store(north);
  const bool chinese = IsChinese();
  const std::string name = north ? ByLanguage(chinese, "Polaris", "北极星") : ByLanguage(chinese, "Sigma Octantis", "南极星");
  s.PoleStarName.Set(name);
  s.DisplayStrings.Set(MountText::PoleStarTitle, chinese ? name + "位置" : "Position of " + name);
  return true;
}

// Takes over the mount's zone, daylight saving and clock. With requireSetClock a mount whose clock
// was never set gives false before the clock offset is touched, though its zone and daylight
// saving values are stored by then.
bool MountDomeRelay::ReadMountTime(bool requireSetClock) {
  MountStatus& s = SharedMountStatus();
  std::string reply;
  if (!Query(mountcmd::GetTime(), mountcmd::kTimeReplyLength, reply)) return false;
  const auto clock = mountcmd::ParseTime(reply);
  if (!clock) {
    Refuse("ERROR: Mount Time is illegal!");
    return false;
  }
  const std::int32_t offset = clock->utcOffsetMinutes;
  // The accepted zones run from 12 hours west to 13 hours east of UTC, in minutes.
  if (offset < -720 || offset > 780) {
    Refuse("ERROR: Mount TimeZone is invalid!");
    return false;
  }
  s.UtcOffsetMinutes.store(offset);
  s.DisplayStrings.Set(MountText::UtcOffset, clock->utcOffsetText + "min");
  if (clock->daylightSaving > 1) {
    Refuse("ERROR: Mount DST is invalid!");
    return false;
  }
  s.DaylightSaving.store(clock->daylightSaving == 1);
  s.DisplayStrings.Set(MountText::DaylightSaving, num::FormatInt(clock->daylightSaving));
  // The mount counts milliseconds from noon on 2000-01-01, Julian date 2451545.0. A count of
  // 43200000 is half a day and gives 2451545.5.
  const double jdMount = clock->millisecondsSinceJ2000 / 86400000.0 + 2451545.0;
  // A mount whose clock was never set reports a date before 2021-09-01.
  if (requireSetClock && 86400000.0 * jdMount < 212497214400000.0) return false;

  // Ticks are 100 nanoseconds long, 864000000000 to a day, and start at 0001-01-01, which is
  // Julian date 1721425.5.
  const double jdPc = static_cast<double>(CurrentUtcTicks()) / 864000000000.0 + 1721425.5;
  // Computer minus mount, in days: positive when the mount's clock is behind.
  s.ClockDifference.store(jdPc - jdMount);
  // The offset moves only in steps above one second, so the clock runs smoothly between reads.
  if (std::abs(s.ClockOffset.load() - s.ClockDifference.load()) > 1.1574074074074073e-05)
    s.ClockOffset.store(s.ClockDifference.load());
  // Built from the held offset, not from the date just read. If the offset is 5.0 s and this read
  // gives 5.4 s, the offset stays and the mount's date is the computer's minus 5.0 s, so link
  // delays do not make the clock jump.
  s.MountJulianDateAtRead.store(jdPc - s.ClockOffset.load());
  s.RestartMountClock();
  Fundamentals::SetSetting("MountDeltaTime", num::FormatDouble(s.ClockOffset.load()));

  // Used for the displayed date and time only; the stored date stays in UTC. With 480 minutes and
  // daylight saving, a third of a day and one hour are added, 9 hours in all.
  double local = s.MountJulianDateAtRead.load() + s.UtcOffsetMinutes.load() / 1440.0;
  if (s.DaylightSaving.load()) local += 0.041666666666666664;
  std::string date, time;
  relay::FormatJulianDate(local, date, time);
  s.DisplayStrings.Set(MountText::LocalDate, date);
  s.DisplayStrings.Set(MountText::LocalTime, time);
  UpdateDeltaSiderealTime();
  return true;
}

namespace {
// Writes one value of a computation at once, or adds it to the caller's batch.
void WriteOrAdd(MountDomeRelay::StatusBatch* batch, const char* key, const std::string& value) {
  if (batch) {
    batch->emplace_back(key, value);
  } else {
    Fundamentals::SetSetting(key, value);
  }
}
}  // namespace

// Only the settings key goes through the batch. The shared status and the display text change at
// once, with or without one.
void MountDomeRelay::UpdateDeltaSiderealTime(StatusBatch* batch) {
  MountStatus& s = SharedMountStatus();
  Fundamentals::AstronomyState state;
  Fundamentals::UpdateLocalSiderealTime(state);
  s.LocalSiderealTime.store(state.LocalSiderealTime);
  s.SiderealOffset.store(state.SiderealOffset);
  s.DisplayStrings.Set(MountText::SiderealTime, relay::FormatSiderealTime(state.LocalSiderealTime));
  WriteOrAdd(batch, "MountDeltaSiderealTime", num::FormatDouble(state.SiderealOffset));
}

// Publishes each coordinate as soon as it passes its check, so a refusal further down leaves the
// earlier ones updated. It relies on MountState from the last status poll to choose how altitude
// and azimuth are obtained.
void MountDomeRelay::ReadMountPosition() {
  MountStatus& s = SharedMountStatus();
  std::string reply;
  if (!Query(mountcmd::GetEquatorial(), mountcmd::kEquatorialReplyLength, reply)) return;
  const auto position = mountcmd::ParseEquatorial(reply);
  if (!position) return Refuse("ERROR: Mount equatorial coordinates are illegal!");
  const std::int32_t dec = position->declination;
  // The limit is 90 degrees either way.
  if (dec < -32400000 || dec > 32400000) return Refuse("ERROR: Mount declination is invalid!");
  s.MountDeclination.store(dec / 360000.0);
  Fundamentals::SetSetting("MountDeclination", num::FormatDouble(dec / 360000.0));
  s.DisplayStrings.Set(MountText::Declination, relay::FormatSignedDegrees(dec));
  const std::int32_t ra = position->rightAscension;
  // 129600000 is a full circle and already refused, so the stored value stays below 360 degrees. A
  // reply of 54000000 gives 150 degrees, or 10 hours.
  if (ra >= 129600000) return Refuse("ERROR: Mount right ascension is invalid!");
  s.MountRightAscension.store(ra / 360000.0);
  Fundamentals::SetSetting("MountRightAscension", num::FormatDouble(ra / 360000.0));
  s.DisplayStrings.Set(MountText::RightAscension, relay::FormatRightAscension(ra));
  switch (position->pierSide) {
    case 0:
      s.DisplayStrings.Set(MountText::PierSide, "East");
      Fundamentals::SetSetting("MountPier", "0");
      break;
    case 1:
      s.DisplayStrings.Set(MountText::PierSide, "West");
      Fundamentals::SetSetting("MountPier", "1");
      break;
    case 2:
      s.DisplayStrings.Set(MountText::PierSide, "Neither");
      // The mount's code 2 is kept in the settings as -1, not as 2.
      Fundamentals::SetSetting("MountPier", "-1");
      break;
    default:
      return Refuse("ERROR: Mount pier is invalid!");
  }
  if (position->pointing != 0 && position->pointing != 1) return Refuse("ERROR: Mount pointing is invalid!");
  Fundamentals::SetSetting("MountPointingNormal", num::FormatInt(position->pointing));

  const int state = s.MountState.load();
  // An equatorial mount that is tracking or moving has its altitude and azimuth computed from the
  // position just read, which saves a second exchange. An alt-azimuth mount, or one that is
  // stopped, parked or at zero, is asked for them.
  if (!s.AltAzimuthMount.load() && state != 0 && state != 6 && state != 7) {
    UpdateHorizontalCoordinates();
    return;
  }
  if (!Query(mountcmd::GetHorizontal(), mountcmd::kHorizontalReplyLength, reply)) return;
  const auto horizontal = mountcmd::ParseHorizontal(reply);
  if (!horizontal) return Refuse("ERROR: Mount alt-azi coordinates are illegal!");
  if (!horizontal->AltitudeInRange()) return Refuse("ERROR: Mount altitude is invalid!");
  const std::int32_t alt = horizontal->altitude;
  s.MountAltitude.store(alt / 360000.0);
  Fundamentals::SetSetting("MountAltitude", num::FormatDouble(alt / 360000.0));
  s.DisplayStrings.Set(MountText::Altitude, relay::FormatSignedDegrees(alt));
  if (!horizontal->AzimuthInRange()) return Refuse("ERROR: Mount azimuth is invalid!");
  const std::int32_t az = horizontal->azimuth;
  s.MountAzimuth.store(az / 360000.0);
  Fundamentals::SetSetting("MountAzimuth", num::FormatDouble(az / 360000.0));
  s.DisplayStrings.Set(MountText::Azimuth, relay::FormatAzimuth(az));
}

void MountDomeRelay::UpdateHorizontalCoordinates(StatusBatch* batch) {
  MountStatus& s = SharedMountStatus();
  // The sidereal time of the last update, not a new one: the position was read at that moment.
  Fundamentals::AstronomyState state;
  state.Inputs = Fundamentals::CurrentAstronomyInputs();
  // The second argument is the hour angle, sidereal time minus right ascension in degrees: 200 and
  // 150 give 50. It is not brought into a fixed range here, so it can be negative.
  Fundamentals::EquatorialToHorizontal(state, s.LocalSiderealTime.load() - s.MountRightAscension.load(),
                                       s.MountDeclination.load());
  const double altitude = state.ResultAltitude, azimuth = state.ResultAzimuth;
  s.MountAltitude.store(altitude);
  s.DisplayStrings.Set(MountText::Altitude, relay::FormatSignedDegrees(static_cast<std::int64_t>(std::nearbyint(altitude * 360000.0))));
  WriteOrAdd(batch, "MountAltitude", num::FormatDouble(altitude));
  s.MountAzimuth.store(azimuth);
  // Cut off rather than rounded like the altitude: 359.999999 degrees gives 129599999, where
  // rounding would show a full 360 degrees.
  s.DisplayStrings.Set(MountText::Azimuth, relay::FormatAzimuth(static_cast<std::int64_t>(azimuth * 360000.0)));
  WriteOrAdd(batch, "MountAzimuth", num::FormatDouble(azimuth));
}

// Sends daylight saving, zone and UTC time as separate commands, in that order, either at once
// over the link or through the queue for later passes.
void MountDomeRelay::SetMountTime(bool direct) {
  // Fills the global timezone read below, which localtime_r need not do. That value counts seconds
  // west of UTC, hence the changed sign: -28800 becomes 480 minutes east.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The zone's standard offset (without daylight saving), minutes east of UTC.
  const long standardOffsetMinutes = std::lround(std::nearbyint(-static_cast<double>(timezone) / 60.0));
  // A negative tm_isdst means the system does not know, and is sent as no daylight saving.
  const std::string dst = mountcmd::SetDaylightSaving(local.tm_isdst > 0);
  const std::string zone = mountcmd::SetUtcOffset(static_cast<int>(standardOffsetMinutes));
  // Ticks become milliseconds, and the constant is the span from 0001-01-01 to noon on 2000-01-01,
  // the same zero point ReadMountTime uses.
  const std::int64_t sinceJ2000 = CurrentUtcTicks() / 10000 - 63082324800000LL;
  std::vector<std::string> commands{dst, zone};
  // A computer whose clock has not been set yet (one without a battery-backed clock counts from 1970)
  // must not break the mount's clock for good.
  if (mountcmd::MountClockHolds(sinceJ2000)) {
    // When the time does not fit, daylight saving and zone are still sent.
    commands.push_back(mountcmd::SetTime(sinceJ2000));
  } else {
    Fundamentals::WriteLog("ERROR: The computer's clock lies outside what the mount's clock can hold "
                           "(2000-01-01 12:00 to 2316-11-21 UTC); the mount's time was not set.");
  }
  for (const std::string& command : commands) {
    if (direct) {
      Fundamentals::SendCommand(Device::Mount, command);
      // The answer is read so that it does not remain on the link for the next exchange; its
      // content is not examined.
      Fundamentals::ReceiveReply(Device::Mount, mountcmd::kAcceptedReplyLength);
    } else {
      QueueMountCommand(command, mountcmd::kAcceptedReplyLength);
    }
  }
}

}  // namespace astrovane
