#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "alpaca/devices/AlpacaDeviceCommon.h"
#include "alpaca/wire/AlpacaStateValue.h"

namespace astrovane::alpaca {

// ASCOM FilterWheel adapter, interface version 3: slots numbered from 0, read from the
// filter-wheel store, moves queued as ":WMnn#" without a callback (the relay marks the wheel turning).
class AlpacaFilterWheel : public AlpacaCommonMembers {
 public:
  AlpacaFilterWheel();

  // ---- common members ----
  std::string Action(const std::string& name, const std::string& parameters);
  std::vector<std::string> SupportedActions() const { return {}; }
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


};

}  // namespace astrovane::alpaca
