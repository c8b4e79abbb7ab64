#pragma once
#include <chrono>
#include <string>

#include "tests/simulator/SimulatedDevice.h"

namespace astrovane::sim {

struct FilterWheelState {
  int slot = 0;         // 0-based
  bool moving = false;  // ":WP#" answers "-1#" while moving
  std::string firmware = "240101000000#";
  int target = 0;       // where a move ends
  int moveMs = 300;     // how long every move takes
};

// A filter wheel of 5 slots (code 99) or 8 slots (code 98): identification, ":FW1#", ":WP#" and the
// move ":WMnn#" (answered "1", or "0" for a slot the wheel does not have), which takes moveMs.
class FilterWheelDevice : public SimulatedDevice {
 public:
  explicit FilterWheelDevice(int slots = 5);
  std::string KindName() const override { return "filterwheel"; }
  int Slots() const { return GetIdentity().accessoryCode == 98 ? 8 : 5; }
  FilterWheelState GetState() const;
  void SetState(const FilterWheelState& state);

 protected:
  std::optional<std::string> HandleCommand(const std::string& command) override;
  void Advance() override;

 private:
  FilterWheelState state_;
  std::chrono::steady_clock::time_point moveEnd_{};
};

}  // namespace astrovane::sim
