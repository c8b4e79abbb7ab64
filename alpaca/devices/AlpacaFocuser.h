#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "alpaca/devices/AlpacaDeviceCommon.h"
#include "alpaca/wire/AlpacaStateValue.h"

namespace astrovane::alpaca {

// The focuser of the focuser/rotator unit as an ASCOM Focuser (interface version 4): absolute, no
// temperature compensation. Its readiness check waits for "ServerReady"; moves go through the
// focuser/rotator move gate.
class AlpacaFocuser {
 public:
  AlpacaFocuser();
  void Dispose() { common_.Dispose(); }

  // ---- common members ----
  bool Connected() { return common_.Connected(); }
  void SetConnected(bool value) { common_.SetConnected(value); }
  void Connect() { common_.Connect(); }
  void Disconnect() { common_.Disconnect(); }
  bool Connecting() const { return common_.Connecting(); }
  std::string Action(const std::string& name, const std::string& parameters);
  std::vector<std::string> SupportedActions() const { return {}; }
  void CommandBlind(const std::string& command, bool raw) { common_.CommandBlind(command, raw); }
  bool CommandBool(const std::string& command, bool raw) { return common_.CommandBool(command, raw); }
  std::string CommandString(const std::string& command, bool raw) { return common_.CommandString(command, raw); }
  std::string Name() const { return common_.Name(); }
  std::string Description() const { return common_.Description(); }
  std::string DriverInfo() const { return common_.DriverInfo(); }
  std::string DriverVersion() const { return common_.DriverVersion(); }
  std::int16_t InterfaceVersion() const { return common_.InterfaceVersion(); }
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

  // The queued-command callback: records the motion that the queued command starts or stops.
  void OnCommandQueued(const std::string& command);

  AlpacaDeviceCommon& Common() { return common_; }

 private:
  void RecordMotion(bool moving);

  AlpacaDeviceCommon common_;
};

}  // namespace astrovane::alpaca
