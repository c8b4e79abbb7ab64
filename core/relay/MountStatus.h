#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/GuardedValue.h"

// The mount and dome status, one copy per process: the relay writes it from the devices' replies while
// the windows read it, so every number is atomic and every text guarded, and no reader sees a torn value.
namespace astrovane {

// A text that is null until first written.
using NullableText = GuardedValue<std::optional<std::string>>;

// A fixed table of texts read by index, each null until first written.
template <std::size_t N>
class SharedTextTable {
 public:
  static constexpr std::size_t Size = N;
  std::optional<std::string> Get(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < N ? values_[index] : std::nullopt;
  }
  void Set(std::size_t index, std::string value) {
    std::lock_guard lock(mutex_);
    if (index < N) values_[index] = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  std::array<std::optional<std::string>, N> values_;
};

// The mount's display texts, by what they show.
enum class MountText : std::size_t {
  SystemStatus = 2,
  Gps = 3,
  RightAscension = 6,
  Declination = 8,
  Altitude = 10,
  Azimuth = 12,
  SiderealTime = 14,
  PierSide = 16,
  CenteringRate = 28,
  LocalDate = 30,
  LocalTime = 32,
  UtcOffset = 34,
  SiteLatitude = 36,
  SiteLongitude = 38,
  DaylightSaving = 39,
  PoleStarTitle = 49,
  ParkCaption = 57,
  TrackingRate = 61,
};

// The display texts, read and written only by name.
class MountTextTable {
 public:
  std::optional<std::string> Get(MountText text) const { return texts_.Get(static_cast<std::size_t>(text)); }
  void Set(MountText text, std::string value) { texts_.Set(static_cast<std::size_t>(text), std::move(value)); }

 private:
  SharedTextTable<100> texts_;
};

struct MountStatus {
  // Relay bookkeeping.
  std::atomic<bool> Ready{false};
  std::atomic<int> Closing{0};
  std::atomic<bool> RestartCloseRequested{false};
  std::atomic<std::int64_t> RelayPassTimeMs{0};
  std::atomic<std::int64_t> LastPollTimeMs{0};
  // The same moment on the steady clock: the idle poll's interval is counted on it, so a step of the
  // system time neither stops nor hurries the polls.
  std::atomic<std::int64_t> LastPollSteadyMs{0};
  std::atomic<bool> MountFirmwareOutdated{false};
  std::atomic<bool> DomeFirmwareOutdated{false};
  std::atomic<int> SunWarningConfirmations{0};
  std::atomic<bool> SunWarningOnce{false};
  std::atomic<double> SunRightAscension{0};
  std::atomic<double> SunDeclination{0};
  std::atomic<double> MoonRightAscension{0};
  std::atomic<double> MoonDeclination{0};

  // Mount status filled from replies.
  std::atomic<int> MountState{0};
  std::atomic<int> GpsState{0};
  std::atomic<int> CenteringRateIndex{0};
  std::atomic<bool> NorthernHemisphere{false};
  std::atomic<bool> NearEquator{false};
  std::atomic<int> TrackingRateCode{0};
  std::atomic<int> LastTrackingRateCode{0};
  std::atomic<bool> PresetTrackingRate{false};
  std::atomic<int> UtcOffsetMinutes{0};
  std::atomic<bool> DaylightSaving{false};
  std::atomic<double> MountJulianDateAtRead{0};
  std::atomic<double> ClockDifference{0};
  std::atomic<double> ClockOffset{0};
  std::atomic<double> MountRightAscension{0};  // degrees
  std::atomic<double> MountDeclination{0};
  std::atomic<double> MountAltitude{0};
  std::atomic<double> MountAzimuth{0};
  std::atomic<double> ParkAltitude{0};
  std::atomic<double> ParkAzimuth{0};
  std::atomic<int> RaGuidingRate{0};
  std::atomic<int> DecGuidingRate{0};
  std::atomic<int> CustomTrackingRate{0};
  std::atomic<int> MeridianTreatment{0};
  std::atomic<int> MaximumSlewRate{0};
  std::atomic<int> AltitudeLimit{0};
  std::atomic<int> GuidingFilterEnabled{0};
  std::atomic<int> PointingQueryResult{0};
  std::atomic<int> PecDataIntegrity{0};
  std::atomic<int> PecRecordState{0};
  // The site as the mount reports it (degrees, east and north positive); the astronomy's site.
  std::atomic<double> SiteLatitude{0};
  std::atomic<double> SiteLongitude{0};
  // The last sidereal time computed for the mount clock (degrees) and its offset.
  std::atomic<double> LocalSiderealTime{0};
  std::atomic<double> SiderealOffset{0};

  // Model capabilities.
  std::atomic<bool> AltAzimuthMount{false};
  std::atomic<bool> PolarMount{false};
  std::atomic<bool> GermanEquatorialMount{false};
  std::atomic<bool> HasRaEncoder{false};
  std::atomic<bool> HasDecEncoder{false};
  std::atomic<bool> HasPeriodicErrorCorrection{false};
  std::atomic<bool> CanSearchZero{false};
  std::atomic<bool> RefractionEnabled{false};
  std::atomic<int> WormTeeth{0};
  std::atomic<int> SixthSpeed{0};
  std::atomic<int> PrimaryAxisMaximumSpeed{0};
  std::atomic<int> SecondaryAxisMaximumSpeed{0};
  std::atomic<double> WormPeriodSeconds{0};

  // Kept for the windows.
  std::atomic<bool> RefreshBasicInformation{false};
  std::atomic<int> DomeAutoCloseState{0};
  std::atomic<bool> ParkCountdownActive{false};
  std::atomic<std::int64_t> ParkCountdownEndMs{0};
  std::atomic<bool> PecRecording{false};
  std::atomic<std::int64_t> PecRecordStartMs{0};
  std::atomic<bool> ZeroSearchPending{false};
  // When the zero search was asked for (program clock, ms; a new Mount tab counts from its making): the
  // tab offers the mechanical zero correction once the mount reports its zero more than 2010 ms later.
  std::atomic<std::int64_t> ZeroSearchStart{0};
  // Whether the relay has sent a target right ascension / declination to the mount in this run (and
  // recorded it in "MountTargetRightAscension" / "MountTargetDeclination"): both keys start at "0",
  // which is a real target too.
  std::atomic<bool> TargetRightAscensionSet{false};
  std::atomic<bool> TargetDeclinationSet{false};

  // Manual-motion flags, 0 or 1.
  std::atomic<std::int32_t> MovingNorth{0};
  std::atomic<std::int32_t> MovingEast{0};
  std::atomic<std::int32_t> MovingSouth{0};
  std::atomic<std::int32_t> MovingWest{0};

  MountTextTable DisplayStrings;
  std::array<std::atomic<double>, 13> PointingModelTerms{};

  // Dome parts 0 and 1 (9 entries, as the windows index them).
  std::array<std::atomic<int>, 9> DomeAltitudes{};  // arcseconds
  std::array<std::atomic<int>, 9> DomeAzimuths{};
  std::array<std::atomic<int>, 9> DomeStates{};
  std::array<std::atomic<bool>, 9> DomeSlaved{};
  SharedTextTable<20> DomeStatusTexts;  // part p at index p * 8 + 1
  std::atomic<double> DomeCloseAltitude{0};  // degrees; set with each Main tab

  NullableText PoleStarName;

  // The mount clock: the Julian date at the last ":GUT#" read plus the time since (steady clock).
  // Before the first read only the start value.
  double GetMountJulianDate() const;
  // Restarts the clock's stopwatch from zero (each ":GUT#" read).
  void RestartMountClock();

  // The start values that each new Main tab sets before its relay starts.
  void ApplyStartValues();

 private:
  std::atomic<std::int64_t> clockStartMs_{0};  // SteadyMilliseconds
  std::atomic<bool> clockRunning_{false};
};

MountStatus& SharedMountStatus();

}  // namespace astrovane
