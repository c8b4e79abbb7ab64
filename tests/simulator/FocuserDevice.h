#pragma once
#include <string>

#include "tests/simulator/SimulatedDevice.h"

namespace astrovane::sim {

struct FocuserState {
  long long position = 12345;        // steps
  bool moving = false;
  int temperatureCentiKelvin = 29315;  // 20 deg C
  bool reversed = false;
  long long rotatorDelta = 0;        // 0.01 arcsec
  bool rotatorMoving = false;
  long long rotatorPosition = 0;     // 0.01 arcsec, 0..129599999
  bool rotatorReversed = false;
  int rotatorSize = 20;              // tenths of an inch
  std::string firmware = "240101250201#";  // focuser date, rotator date
};

// A focuser (code 3) or a focuser with rotator (code 5): identification, ":FW1#", ":FI#" and ":RI#".
class FocuserDevice : public SimulatedDevice {
 public:
  explicit FocuserDevice(bool withRotator = false);
  std::string KindName() const override { return "focuser"; }
  bool HasRotator() const { return GetIdentity().accessoryCode == 5; }
  FocuserState GetState() const;
  void SetState(const FocuserState& state);

 protected:
  std::optional<std::string> HandleCommand(const std::string& command) override;

 private:
  FocuserState state_;
};

}  // namespace astrovane::sim
