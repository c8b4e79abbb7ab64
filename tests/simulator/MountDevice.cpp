/*
 * Plays a telescope mount that answers text commands out of one stored state, with motion kept as
 * a timer rather than a path. A command reaches HandleCommand after Advance has landed a motion
 * whose time is up, both under the base class's lock. Setting commands write targets and settings
 * into state_, motion commands go through StartMotion, and queries format state_ with Digits.
 * During a slew the coordinates stay put, then jump to the target. The tests in HandleCommand run
 * from top to bottom and the first match answers, so their order matters.
 */
#include "tests/simulator/MountDevice.h"

#include <chrono>
#include <cstdlib>

namespace astrovane::sim {
namespace {

constexpr long long kCentiArcsecondsPerCircle = 129600000;

// Milliseconds since 2000-01-01 12:00 UTC.
long long SteadyMs() {
  using namespace std::chrono;
  // The steady clock does not follow changes of the system time, so setting the PC's clock cannot
  // stretch or cut a motion.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long long MillisecondsSinceJ2000() {
  using namespace std::chrono;
  const long long unixMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // 946728000000 is the Unix time in ms of noon UTC on 2000-01-01; subtracting it moves the zero
  // there.
  return unixMs - 946728000000LL;
}
}  // namespace

// With the default model 26 the identification reads "0026" "00" "00" "0100" "#".
MountDevice::MountDevice(int modelCode) : SimulatedDevice(Identity{modelCode, 0, 0, 100}) {}

// Copies the state without calling Advance, so a motion whose time is up still shows as running
// until the next command arrives.
MountState MountDevice::GetState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void MountDevice::SetState(const MountState& state) {
  std::lock_guard lock(mutex_);
  // Replaces the state but not motion_ or its end time: a motion under way still lands, on the
  // targets of the new state.
  state_ = state;
}

void MountDevice::FinishMotion() {
  std::lock_guard lock(mutex_);
  // Only moves the deadline into the past; the next command's Advance does the landing, with the
  // same effects as a normal end.
  motionEndMs_ = 0;
}

// Runs with mutex_ held, from HandleCommand. A new motion replaces one under way, and the duration
// is read here, so a later change of slewDurationMs does not affect it.
void MountDevice::StartMotion(Motion motion) {
  motion_ = motion;
  motionEndMs_ = SteadyMs() + state_.slewDurationMs;
  state_.systemStatus = 2;
}

void MountDevice::Advance() {
  if (motion_ == Motion::None || SteadyMs() < motionEndMs_) return;
  MountState& s = state_;
  switch (motion_) {
    case Motion::Slew:
      // The targets are read on landing, not at the start, so a target changed in flight is where
      // the slew ends.
      s.rightAscension = s.targetRightAscension;
      s.declination = s.targetDeclination;
      s.systemStatus = s.tracking ? 1 : 0;
      break;
    case Motion::AltAzSlew:
      s.altitude = s.targetAltitude;
      s.azimuth = s.targetAzimuth;
      s.systemStatus = s.tracking ? 1 : 0;
      break;
    case Motion::Park:
      // Parking switches tracking off, so after ":MP0#" the mount stands still until ":ST1#".
      s.tracking = false;
      s.systemStatus = 6;
      break;
    case Motion::Home:
      // Homing leaves the tracking flag and the coordinates as they were; only the status tells
      // that the zero position is reached.
      s.systemStatus = 7;
      break;
    case Motion::None:
      break;
  }
  // Without this the same landing would be applied again at every later command and overwrite
  // newer state.
  motion_ = Motion::None;
}

// Manual motion shows as slewing while any axis moves.
void MountDevice::UpdateManualState() {
  // Status 2 is shared by manual moves and timed motions. It is cleared only when no timed motion
  // runs, otherwise releasing a direction key would end the display of a slew still in progress.
  MountState& s = state_;
  if (s.movingNorth || s.movingSouth || s.movingEast || s.movingWest) {
    s.systemStatus = 2;
  } else if (motion_ == Motion::None && s.systemStatus == 2) {
    s.systemStatus = s.tracking ? 1 : 0;
  }
}

std::optional<std::string> MountDevice::HandleCommand(const std::string& command) {
  MountState& s = state_;
  // An override replaces the whole handling: the command gets its fixed reply and changes no
  // state. ":DeviceInfo#" is answered in the base class and never gets here.
  if (auto fixed = s.replyOverrides.find(command); fixed != s.replyOverrides.end()) return fixed->second;
  // Guide pulses (":ZS", ":ZQ", ":ZE", ":ZC" and five digits) and manual motion have no reply.
  if (command.size() == 9 && command.rfind(":Z", 0) == 0 && command[2] != 'G') return std::nullopt;
  // The encoder calibration commands (":ZGE", ":ZGC", ":ZGS", ":ZGQ" and their parameters).
  if (command.rfind(":ZG", 0) == 0 && command.size() >= 5) return "1";
  if (command == ":mn#" || command == ":ms#" || command == ":me#" || command == ":mw#") {
    (command == ":mn#" ? s.movingNorth : command == ":ms#" ? s.movingSouth : command == ":me#" ? s.movingEast
                                                                                            : s.movingWest) = true;
    UpdateManualState();
    return std::nullopt;
  }
  if (command == ":qD#" || command == ":qR#" || command == ":Q#") {
    // ":qD#" stops north and south, ":qR#" east and west, and ":Q#" both pairs.
    if (command != ":qR#") s.movingNorth = s.movingSouth = false;
    if (command != ":qD#") s.movingEast = s.movingWest = false;
    // Only ":Q#" cancels a timed motion. The target is not applied, so the coordinates stay at
    // their values from before the slew.
    if (command == ":Q#" && motion_ != Motion::None) {
      motion_ = Motion::None;
      s.systemStatus = s.tracking ? 1 : 0;
    }
    UpdateManualState();
    return "1";
  }
  // A mount checks its range: a whole circle (129600000) is not an angle it takes.
  if (command.size() == 14 && command.rfind(":SRA", 0) == 0) {
    // Nine digits follow the prefix: ":SRA054000000#" gives 54000000, which is 150 degrees at
    // 360000 per degree.
    const long long value = std::atoll(command.substr(4, 9).c_str());
    if (value < 0 || value >= kCentiArcsecondsPerCircle) return "0";
    s.targetRightAscension = value;
    return "1";
  }
  if (command.size() == 13 && command.rfind(":Sd", 0) == 0) {
    // The sign is part of the nine characters read: ":Sd+16200000#" gives 16200000, +45 degrees.
    s.targetDeclination = std::atoll(command.substr(3, 9).c_str());
    s.altAzTargetLast = false;
    return "1";
  }
  if (command.size() == 13 && command.rfind(":Sz", 0) == 0) {
    const long long value = std::atoll(command.substr(3, 9).c_str());
    if (value < 0 || value >= kCentiArcsecondsPerCircle) return "0";
    s.targetAzimuth = value;
    s.altAzTargetLast = true;
    return "1";
  }
  if (command.size() == 13 && command.rfind(":Sa", 0) == 0) {
    s.targetAltitude = std::atoll(command.substr(3, 9).c_str());
    s.altAzTargetLast = true;
    return "1";
  }
  if (command == ":MS1#" || command == ":MS2#" || command == ":MSS#") {
    // A parked mount refuses to slew until ":MP0#" has released it.
    if (!s.slewAccepted || s.systemStatus == 6) return "0";
    StartMotion(command == ":MSS#" ? Motion::AltAzSlew : Motion::Slew);
    return "1";
  }
  if (command == ":CM#") {
    if (!s.slewAccepted) return "0";
    // A sync takes effect at once, without a timer. The flag picks which pair of targets is
    // copied, so the other pair of coordinates keeps its old values.
    if (s.altAzTargetLast) {
      s.altitude = s.targetAltitude;
      s.azimuth = s.targetAzimuth;
    } else {
      s.rightAscension = s.targetRightAscension;
      s.declination = s.targetDeclination;
    }
    return "1";
  }
  // Site latitude and longitude: a sign and eight digits of 0.01 arcsec.
  if (command.size() == 14 && (command.rfind(":SLA", 0) == 0 || command.rfind(":SLO", 0) == 0)) {
    const long long value = std::atoll(command.substr(4, 9).c_str());
    // The fourth character tells the two apart: 'A' in ":SLA" is latitude, 'O' in ":SLO"
    // longitude.
    if (command[3] == 'A') {
      s.latitude = value;
    } else {
      s.longitude = value;
    }
    return "1";
  }
  // Guide rates: two digits for right ascension, two for declination.
  if (command.size() == 8 && command.rfind(":RG", 0) == 0) {
    // Both rates stay in one number: ":RG5050#" stores 5050, and ":AG#" splits nothing but pads it
    // back to four digits.
    s.guidingRate = std::atoi(command.substr(3, 4).c_str());
    return "1";
  }
  // The park position: azimuth in nine digits, altitude in eight.
  if (command.size() == 14 && command.rfind(":SPA", 0) == 0) {
    s.parkAzimuth = std::atoll(command.substr(4, 9).c_str());
    return "1";
  }
  if (command.size() == 13 && command.rfind(":SPH", 0) == 0) {
    s.parkAltitude = std::atoll(command.substr(4, 8).c_str());
    return "1";
  }
  // Centering speeds 1..9 of the manual moves.
  if (command.size() == 5 && command.rfind(":SR", 0) == 0 && command[3] >= '1' && command[3] <= '9') {
    s.centeringRate = command[3] - '0';
    return "1";
  }
  if (command == ":MP1#") {
    if (!s.parkAccepted) return "0";
    // Answering here keeps status 6; starting another park would show the mount as slewing again.
    if (s.systemStatus == 6) return "1";  // parked already
    StartMotion(Motion::Park);
    return "1";
  }
  if (command == ":MP0#") {
    if (s.systemStatus == 6) s.systemStatus = 0;
    return "1";
  }
  if (command == ":MH#" || command == ":MSH#") {
    StartMotion(Motion::Home);
    return "1";
  }
  if (command == ":ST1#" || command == ":ST0#") {
    if (s.systemStatus == 6) return "0";
    s.tracking = command == ":ST1#";
    // During a slew (status 2) only the flag changes, and Advance reads it on landing to choose
    // status 1 or 0.
    if (s.systemStatus == 0 || s.systemStatus == 1 || s.systemStatus == 7) s.systemStatus = s.tracking ? 1 : 0;
    return "1";
  }
  if (command.size() == 5 && command.rfind(":RT", 0) == 0 && command[3] >= '0' && command[3] <= '3') {
    s.trackingRate = command[3] - '0';
    return "1";
  }
  if (command == ":SHE0#" || command == ":SHE1#") {
    s.northernHemisphere = command == ":SHE1#";
    return "1";
  }
  if (command.rfind(":SDS", 0) == 0 || command.rfind(":SG", 0) == 0 || command.rfind(":SUT", 0) == 0 ||
      command == ":SOM#")
    return "1";
  // The mount windows' settings: read back by the matching queries.
  if (command.size() == 9 && command.rfind(":RR", 0) == 0) {
    // ":RR10000#" stores 10000, which ":GTR#" returns as "10000#".
    s.customTrackingRate = std::atoi(command.substr(3, 5).c_str());
    return "1";
  }
  if (command.size() == 8 && command.rfind(":SAL", 0) == 0) {
    // The three characters hold a sign and two digits: ":SAL-05#" stores -5, and ":GAL#" answers
    // "-05#".
    s.altitudeLimit = std::atoi(command.substr(4, 3).c_str());
    return "1";
  }
  if (command.size() == 8 && command.rfind(":SMT", 0) == 0) {
    s.meridianTreatment = std::atoi(command.substr(4, 3).c_str());
    return "1";
  }
  if (command.size() == 6 && command.rfind(":MSR", 0) == 0) {
    s.maximumSlewRate = command[4] - '0';
    return "1";
  }
  if (command == ":SGF0#" || command == ":SGF1#") {
    s.guidingFilter = command[4] - '0';
    return "1";
  }
  if (command == ":RT4#" || command == ":RT5#") {
    s.trackingRate = command[3] - '0';
    return "1";
  }
  if (command == ":SMM+000000099#") {
    // Emptied terms read back as "+000000" through ":GMMnn#".
    for (auto& term : s.pointingModel) term.clear();
    return "1";
  }
  // Accepted without a state of their own: zero position, encoder calibration, PEC record and playback,
  // reset of the settings.
  if (command == ":SZC#" || command == ":SZP#" || command == ":ECP1#" || command == ":ECP2#" || command == ":SPR1#" ||
      command == ":SPR0#" || command == ":SPP1#" || command == ":SPP0#" || command == ":RAS#")
    return "1";
  if (command.size() == 7 && command.rfind(":GMM", 0) == 0) {
    const int index = std::atoi(command.substr(4, 2).c_str());
    // pointingModel has 13 entries, so an index past 12 must stop here; it gets no reply.
    // ":GMM05#" on an empty term answers "05+000000#".
    if (index < 0 || index > 12) return std::nullopt;
    const std::string& value = s.pointingModel[index];
    return command.substr(4, 2) + (value.empty() ? std::string("+000000") : value) + "#";
  }
  if (command == ":AG#") return s.guidingRateReply.empty() ? Digits(s.guidingRate, 4) + "#" : s.guidingRateReply;
  if (command == ":GGF#") return Digits(s.guidingFilter, 1);
  if (command == ":GPE#") return Digits(s.pecIntegrity, 1) + "#";
  if (command == ":GPR#") return Digits(s.pecRecordState, 1) + "#";
  // Eight characters of altitude: the digits alone, or a minus sign and seven digits.
  if (command == ":GPC#")
    return (s.parkAltitude < 0 ? Digits(s.parkAltitude, 7, true) : Digits(s.parkAltitude, 8)) +
           Digits(s.parkAzimuth, 9) + "#";
  if (command == ":GMT#") return Digits(s.meridianTreatment, 3) + "#";
  if (command == ":GSR#") return Digits(s.maximumSlewRate, 1) + "#";
  if (command == ":GTR#") return Digits(s.customTrackingRate, 5) + "#";
  if (command == ":QAP#") return Digits(s.pointingQuery, 1) + "#";
  if (command == ":GAL#") return Digits(s.altitudeLimit, 2, true) + "#";
  // The default firmware strings already end in "#", so none is added.
  if (command == ":FW1#") return s.firmware1;
  if (command == ":FW2#") return s.firmware2;
  // Latitude is sent with 90 degrees (32400000) added, which keeps it unsigned: 14364000 goes out
  // as "46764000", and -90 degrees as "00000000".
  if (command == ":GLS#")
    return Digits(s.longitude, 8, true) + Digits(s.latitude + 32400000, 8) + Digits(s.gps, 1) +
           Digits(s.systemStatus, 1) + Digits(s.trackingRate, 1) + Digits(s.centeringRate, 1) + "0" +
           (s.northernHemisphere ? "1" : "0") + "#";
  if (command == ":GUT#")
    return Digits(s.utcOffsetMinutes, 3, true) + (s.daylightSaving ? "1" : "0") +
           Digits(MillisecondsSinceJ2000() + s.clockOffsetMs, 13) + "#";
  // With the default state this is "+16200000", "054000000", "0", "0" and "#": 21 characters at
  // fixed places.
  if (command == ":GEP#")
    return Digits(s.declination, 8, true) + Digits(s.rightAscension, 9) + Digits(s.pierSide, 1) +
           Digits(s.pointingState, 1) + "#";
  if (command == ":GAC#") return Digits(s.altitude, 8, true) + Digits(s.azimuth, 9) + "#";
  // An unknown command gets silence, not a "0".
  return std::nullopt;
}

}  // namespace astrovane::sim
