#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "alpaca/devices/AlpacaDeviceCommon.h"
#include "alpaca/wire/AlpacaStateValue.h"

namespace astrovane::alpaca {

// The filter wheel as an ASCOM FilterWheel (interface version 3): slots numbered from 0, read from the
// filter-wheel store, moves queued as ":WMnn#" without a callback (the relay marks the wheel turning).
class AlpacaFilterWheel {
 public:
  AlpacaFilterWheel();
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

  // ---- filter wheel ----
  // -1 while the wheel turns; else the stored slot (0 when it does not read as a 16-bit integer).
  std::int16_t Position();
  // Checks the slot against the slot count (1025) and queues the move; without a relay to execute it
  // the move fails with 1035.
  void SetPosition(std::int16_t slot);
  // "1".."n" for n slots.
  std::vector<std::string> Names();
  // n zeros.
  std::vector<std::int32_t> FocusOffsets();
  // "MaxFilterWheelPosition" when it reads as an integer above 0, else 0.
  std::int32_t SlotCount();

  AlpacaDeviceCommon& Common() { return common_; }

 private:
  AlpacaDeviceCommon common_;
};

}  // namespace astrovane::alpaca
