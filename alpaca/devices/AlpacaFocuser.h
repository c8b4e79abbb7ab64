#pragma once
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "alpaca/devices/AlpacaDeviceCommon.h"
#include "alpaca/wire/AlpacaStateValue.h"

namespace astrovane::alpaca {

// ASCOM Focuser adapter (interface version 4) for the focusing half of the focuser/rotator unit:
// absolute positions, no temperature compensation. Its readiness check waits for "ServerReady"; moves go through the
// focuser/rotator move gate.
class AlpacaFocuser : public AlpacaCommonMembers {
 public:
  // stopping: the host's stop, which ends a wait for the move gate.
  explicit AlpacaFocuser(std::stop_token stopping = {});

  // ---- common members ----
  std::string Action(const std::string& name, const std::string& parameters);
  std::vector<std::string> SupportedActions() const { return {}; }
  std::vector<AlpacaStateValue> DeviceState();

  // ---- focuser ----
  bool Absolute() const { return true; }
  bool IsMoving();
  std::int32_t MaxIncrement() { return MaxStep(); }
  std::int32_t MaxStep();
  std::int32_t Position();
  double StepSize();
  double Temperature();
  bool TempComp() const { return false; }
  // Only false is accepted.
  void SetTempComp(bool value);
  bool TempCompAvailable() const { return false; }
  void Halt();
  void Move(std::int32_t position);

 private:
  std::stop_token stopping_;
};

}  // namespace astrovane::alpaca
