#pragma once
#include <chrono>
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
  long long targetPosition = 12345;     // where a focuser move ends
  long long rotatorTarget = 0;          // where a rotator move ends
  int moveMs = 300;                     // how long every move takes
};

// A focuser (code 3) or a focuser with rotator (code 5): identification, ":FW1#", the status queries
// ":FI#" and ":RI#", and the commands ":FM+nnnnnn#", ":FQ#", ":FZ#", ":FR#", ":RM#########",
// ":RY#########", ":RQ#", ":RR0#", ":RR1#" and ":RSnn#" (each answered "1", a malformed one "0"). A move
// takes moveMs, during which the moving flag is set.
class FocuserDevice : public SimulatedDevice {
 public:
  explicit FocuserDevice(bool withRotator = false);
  std::string KindName() const override { return "focuser"; }
  bool HasRotator() const { return GetIdentity().accessoryCode == 5; }
  FocuserState GetState() const;
  void SetState(const FocuserState& state);

 protected:
  std::optional<std::string> HandleCommand(const std::string& command) override;
  void Advance() override;

 private:
  FocuserState state_;
  std::chrono::steady_clock::time_point focuserMoveEnd_{};
  std::chrono::steady_clock::time_point rotatorMoveEnd_{};
};

}  // namespace astrovane::sim
