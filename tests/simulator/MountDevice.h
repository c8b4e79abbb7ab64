#pragma once
#include <map>
#include <string>

#include "tests/simulator/SimulatedDevice.h"

namespace astrovane::sim {

// The mount's state; angles in 0.01 arcsec (360000 per degree) as the mount reports them.
struct MountState {
  long long longitude = 41904000;           // 116.4 deg east
  long long latitude = 14364000;            // 39.9 deg north
  int gps = 0;                              // 0 none, 1 on, 2 data received
  int systemStatus = 1;                     // 0..7 (1 tracking, 6 parked, 7 at zero position)
  int trackingRate = 0;                     // 0..5
  int centeringRate = 5;                    // 1..9
  bool northernHemisphere = true;
  int utcOffsetMinutes = 480;
  bool daylightSaving = false;
  long long clockOffsetMs = 0;              // mount clock = PC clock + this
  long long declination = 16200000;         // +45 deg
  long long rightAscension = 54000000;      // 150 deg (10 h)
  int pierSide = 0;                         // 0 east, 1 west, 2 neither
  int pointingState = 0;
  long long altitude = 16200000;            // +45 deg
  long long azimuth = 64800000;             // 180 deg
  std::string firmware1 = "240315231120#";  // mainboard, hand controller
  std::string firmware2 = "240315240315#";  // RA board, Dec board

  // Motion: slews, parking and homing take slewDurationMs, then the mount tracks (slew, sync target
  // reached), parks (state 6) or stops at its zero position (state 7).
  int slewDurationMs = 300;
  bool slewAccepted = true;                 // ":MS1#", ":MS2#", ":MSS#", ":CM#" answer "1", else "0"
  bool parkAccepted = true;                 // ":MP1#"
  long long targetRightAscension = 0;       // ":SRA" + nine digits
  long long targetDeclination = 0;          // ":Sd" + sign and eight digits
  bool tracking = true;                     // ":ST1#" / ":ST0#"
  bool movingNorth = false, movingSouth = false, movingEast = false, movingWest = false;
  int guidingRate = 5050;                   // ":AG#": RA rate then Dec rate, two digits each
  std::string guidingRateReply;             // replaces the ":AG#" reply when not empty
  std::string pointingModel[13] = {};       // ":GMM00#".. replies' seven value characters ("" = "+000000")
  int guidingFilter = 1;                    // ":GGF#"
  int pecIntegrity = 1;                     // ":GPE#"
  int pecRecordState = 0;                   // ":GPR#"
  long long parkAltitude = 0, parkAzimuth = 0;  // ":GPC#"
  int meridianTreatment = 0;                // ":GMT#"
  int maximumSlewRate = 9;                  // ":GSR#"
  int customTrackingRate = 10000;           // ":GTR#"
  int pointingQuery = 0;                    // ":QAP#"
  int altitudeLimit = 10;                   // ":GAL#"
  long long targetAltitude = 0;             // ":Sa" + sign and eight digits
  long long targetAzimuth = 0;              // ":Sz" + nine digits
  bool altAzTargetLast = false;             // ":CM#" syncs the alt-az target when it was set last
  // Fixed replies by exact command, answered before anything else (refusals, odd replies).
  std::map<std::string, std::string> replyOverrides;
};

// A mount: identification, firmware dates and the four status queries. Its command set grows with
// the relay's needs (each command answered in HandleCommand).
class MountDevice : public SimulatedDevice {
 public:
  explicit MountDevice(int modelCode = 26);
  std::string KindName() const override { return "mount"; }
  MountState GetState() const;
  // Ends a slew, park or homing at once, as if its time had passed.
  void FinishMotion();
  void SetState(const MountState& state);

 protected:
  std::optional<std::string> HandleCommand(const std::string& command) override;
  void Advance() override;

 private:
  enum class Motion { None, Slew, AltAzSlew, Park, Home };
  void StartMotion(Motion motion);
  void UpdateManualState();
  MountState state_;
  Motion motion_ = Motion::None;
  long long motionEndMs_ = 0;
};

}  // namespace astrovane::sim
