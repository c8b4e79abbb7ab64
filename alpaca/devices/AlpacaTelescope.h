#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "alpaca/wire/AlpacaDateTime.h"
#include "alpaca/wire/AlpacaRecords.h"
#include "alpaca/wire/AlpacaStateValue.h"
#include "alpaca/devices/AlpacaDeviceCommon.h"

// The ASCOM telescope (interface version 4) of the Alpaca server. It never talks to the mount: it reads
// the live status the mount relay keeps in the mount store and hands mount commands to the mount queue,
// whose relay answers with the mount's reply. One instance serves every request, on many threads at once.
namespace astrovane::alpaca {

// Waits of the telescope; tests shorten them.
struct TelescopeDurationSettings {
  std::atomic<int> readThrottleMs{10};        // AtHome, AtPark, Slewing read again within this sleep it first
  std::atomic<int> predictionHoldMs{2000};    // the alt-az slew watch trusts "slewing" this long after its start
  std::atomic<int> siteHoldMs{2000};          // Slewing reads false this long after a site write
  std::atomic<int> syncPauseMs{100};          // between ":Sa" and ":CM#" of SyncToAltAz
  std::atomic<int> slewWaitMs{180000};        // the synchronous slews wait for Slewing to end
  std::atomic<int> targetWaitMs{10000};       // then for the position to reach the target
  std::atomic<int> parkWaitMs{180000};        // Park waits for AtPark
  std::atomic<int> findHomeWaitMs{60000};     // FindHome waits for AtHome
};
TelescopeDurationSettings& TelescopeDurations();

enum class AlpacaGuideDirection : std::int32_t { North = 0, South = 1, East = 2, West = 3 };

class AlpacaTelescope {
 public:
  // The mount time when the mount's clock offset is unknown: 2022-12-06 13:49:24.8711253 UTC.
  static constexpr std::int64_t kMountTimeFloorTicks = 638059313648711253LL;
  static constexpr double kDefaultGuideRate = 0.0020833333333333333;  // 50 / 24000 degree per second

  // stopping ends the long waits (park, slews, homing) when the host stops.
  explicit AlpacaTelescope(std::stop_token stopping = {});
  ~AlpacaTelescope();
  AlpacaTelescope(const AlpacaTelescope&) = delete;
  AlpacaTelescope& operator=(const AlpacaTelescope&) = delete;
  void Dispose();

  // ---- members every device has ----
  bool Connected() { return common_.Connected(); }
  // A change of the connection first forgets this client's targets, tracking restores and slew watch.
  void SetConnected(bool value) { common_.SetConnected(value, [this] { ClearClientState(); }); }
  void Connect() { SetConnected(true); }
  void Disconnect() { SetConnected(false); }
  bool Connecting() const { return common_.Connecting(); }
  std::string Name() const { return common_.Name(); }
  std::string Description() const { return common_.Description(); }
  std::string DriverInfo() const { return common_.DriverInfo(); }
  std::string DriverVersion() const { return common_.DriverVersion(); }
  std::int16_t InterfaceVersion() const { return common_.InterfaceVersion(); }
  const std::vector<std::string>& SupportedActions() const;
  std::string Action(const std::string& actionName, const std::string& actionParameters);
  void CommandBlind(const std::string& command, bool raw) { common_.CommandBlind(command, raw); }
  bool CommandBool(const std::string& command, bool raw) { return common_.CommandBool(command, raw); }
  std::string CommandString(const std::string& command, bool raw) { return common_.CommandString(command, raw); }

  // ---- state ----
  AlpacaAlignmentMode AlignmentMode();
  double Altitude();
  double Azimuth();
  double RightAscension();
  double Declination();
  double SiderealTime();
  bool AtHome();
  bool AtPark();
  bool Slewing();
  bool Tracking();
  bool IsPulseGuiding();
  AlpacaPierSide SideOfPier();
  AlpacaDateTime UTCDate();
  std::vector<AlpacaStateValue> DeviceState();

  // ---- capabilities ----
  bool CanFindHome();
  bool CanMoveAxis(std::int32_t axis) const { return axis != 2; }
  bool CanPark() const { return true; }
  bool CanSetPark() const { return true; }
  bool CanUnpark() const { return true; }
  bool CanPulseGuide() { return AlignmentMode() != AlpacaAlignmentMode::AltAz; }
  bool CanSetGuideRates() { return AlignmentMode() != AlpacaAlignmentMode::AltAz; }
  bool CanSetDeclinationRate() const { return false; }
  bool CanSetRightAscensionRate() const { return false; }
  bool CanSetPierSide() { return AlignmentMode() == AlpacaAlignmentMode::GermanPolar; }
  bool CanSetTracking() const { return true; }
  bool CanSlew() const { return true; }
  bool CanSlewAsync() const { return true; }
  bool CanSlewAltAz() const { return true; }
  bool CanSlewAltAzAsync() const { return true; }
  bool CanSync() const { return true; }
  bool CanSyncAltAz();

  // ---- rates, site, targets, tracking and time ----
  double GuideRateRightAscension();
  void GuideRateRightAscension(double value);
  double GuideRateDeclination();
  void GuideRateDeclination(double value);
  const std::vector<AlpacaDriveRate>& TrackingRates() const;
  AlpacaDriveRate TrackingRate() const { return AlpacaDriveRate::Sidereal; }
  void TrackingRate(std::int32_t value);
  double SiteElevation();
  void SiteElevation(double value);
  double SiteLatitude();
  void SiteLatitude(double value);
  double SiteLongitude();
  void SiteLongitude(double value);
  double TargetRightAscension();
  void TargetRightAscension(double hours);
  double TargetDeclination();
  void TargetDeclination(double degrees);
  void Tracking(bool value);
  void UTCDate(const AlpacaDateTime& value);
  std::int16_t SlewSettleTime() const { return slewSettleTime_.load(); }
  void SlewSettleTime(std::int16_t value);
  bool DoesRefraction();
  void DoesRefraction(bool value);
  double DeclinationRate() const { return 0.0; }
  void DeclinationRate(double value);
  double RightAscensionRate() const { return 0.0; }
  void RightAscensionRate(double value);
  AlpacaEquatorialCoordinateType EquatorialSystem() const { return AlpacaEquatorialCoordinateType::Topocentric; }
  double ApertureDiameter();
  double ApertureArea();
  double FocalLength();

  // ---- slews, syncs and pier side ----
  AlpacaPierSide DestinationSideOfPier(double rightAscension, double declination);
  void SideOfPier(std::int32_t value);
  void SlewToAltAz(double azimuth, double altitude);
  void SlewToAltAzAsync(double azimuth, double altitude);
  void SlewToCoordinates(double rightAscension, double declination);
  void SlewToCoordinatesAsync(double rightAscension, double declination);
  void SlewToTarget();
  void SlewToTargetAsync();
  void SyncToAltAz(double azimuth, double altitude);
  void SyncToCoordinates(double rightAscension, double declination);
  void SyncToTarget();

  // ---- parking, homing, axis moves and guiding ----
  void AbortSlew();
  void FindHome();
  void Park();
  void Unpark();
  void SetPark();
  std::vector<AlpacaRate> AxisRates(std::int32_t axis);
  void MoveAxis(std::int32_t axis, double rate);
  void PulseGuide(std::int32_t direction, std::int32_t duration);

  // ---- operations the members share (public for tests) ----
  std::string ReadSetting(bool general, const std::string& key);
  void SetSettingConfirmed(bool general, const std::string& key, const std::string& value);
  std::string SendCommand(const std::string& command, std::int32_t replyLength);
  void EnsureServerReady(const std::string& member);
  // The queued-command callback: a motion command other than the alt-az slew ends the alt-az slew
  // watch (the queue itself writes the predicted mount state).
  void OnCommandQueued(const std::string& command);
  bool RefreshAltAz(double& altitude, double& azimuth);
  void StartAltAzSlewWatch(double azimuth, double altitude);
  void ClearAltAzSlewWatch();
  bool IsAltAzSlewWatched();
  // The watch's answer for a Slewing read; false when the watch does not decide it.
  bool CheckAltAzSlewWatch(bool statusSlewing, bool& slewing);
  static bool IsNearAltAz(double altitude, double azimuth, double targetAltitude, double targetAzimuth);
  void HoldSlewingAfterSiteChange();
  bool IsSiteHoldMaskingSlewing();
  std::int64_t MountUtcTicks();
  double ReadRightAscension(std::int64_t nowTicks);
  double ReadDeclination(std::int64_t nowTicks);
  double ReadGuideRateRightAscension();
  double ReadGuideRateDeclination();
  static bool IsAnySlewingAxis(const std::string& value);
  static double ClampDeclination(double degrees);
  static bool IsNearTarget(double ra, double dec, double ra0, double dec0);
  enum class AxisSpeedKind { Sixth, Maximum };
  std::int32_t GetAxisSpeed(AxisSpeedKind kind, std::int32_t axis);
  bool CachedReadiness() const { return common_.ReadinessCached(); }

 private:
  // One of the three read throttles: a read within the throttle time of the previous one sleeps first.
  class ReadThrottle {
   public:
    void Pass();

   private:
    std::atomic<std::int64_t> pendingUntilNs_{0};
  };

  void ClearClientState();
  void StartSlewToTarget(bool normalPointing);
  void WaitWhileSlewing(const std::string& member);
  void WaitUntilAtTarget(const std::string& member);
  void RestoreTrackingAfterMove(std::int32_t axis);
  void NoteTrackingInterrupted(std::int32_t axis);
  // Pauses ms, or less when the host stops; true when the host stops.
  bool PauseOrStop(int ms);
  double ParseStored(bool general, const std::string& key, double fallback);

  std::stop_token stopping_;
  AlpacaDeviceCommon common_;

  ReadThrottle slewingThrottle_, atParkThrottle_, atHomeThrottle_;

  // Under the adapter's connection lock (common_.ConnectionLock()).
  std::int64_t siteHoldUntil_ = 0;
  bool watchActive_ = false;
  bool watchArrived_ = false;
  std::int64_t watchStart_ = 0;
  double watchAltitude_ = 0.0;
  double watchAzimuth_ = 0.0;
  bool findHomeBusy_ = false;
  bool parkBusy_ = false;
  bool unparkBusy_ = false;
  bool slewBusy_ = false;
  bool restoreTrackingPrimary_ = false;
  bool restoreTrackingSecondary_ = false;

  // Read and written without the lock.
  std::atomic<bool> targetRightAscensionSet_{false};
  std::atomic<bool> targetDeclinationSet_{false};
  std::atomic<std::int16_t> slewSettleTime_{0};
};

}  // namespace astrovane::alpaca
