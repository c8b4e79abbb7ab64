#pragma once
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
};

// A mount: identification, firmware dates and the four status queries. Its command set grows with
// the relay's needs (each command answered in HandleCommand).
class MountDevice : public SimulatedDevice {
 public:
  explicit MountDevice(int modelCode = 26);
  std::string KindName() const override { return "mount"; }
  MountState GetState() const;
  void SetState(const MountState& state);

 protected:
  std::optional<std::string> HandleCommand(const std::string& command) override;

 private:
  MountState state_;
};

}  // namespace astrovane::sim
