#pragma once
#include <array>
#include <string>

#include "tests/simulator/SimulatedDevice.h"

namespace astrovane::sim {

// One part of a dome (types 2 and 6 have two).
struct DomePart {
  long long altitude = 0;  // arcseconds, the shutter's altitude
  long long azimuth = 0;   // arcseconds
  // Types 1, 2, 5: 0 at zero position, 1 stopped, 2 slewing, 3 parked. Types 3, 4, 6 report the
  // shutter: open 0, closed 1, opening 2, closing 3, stopped 4, fault 5.
  int state = 1;
  bool slaved = false;
};

struct DomeState {
  std::array<DomePart, 2> parts{};
  std::string firmware = "160315#";
  int moveDurationMs = 300;  // rotating and shutter travel take this long
};

// A dome of type 1 to 6: identification, ":FW3#" and the status query of its type.
class DomeDevice : public SimulatedDevice {
 public:
  explicit DomeDevice(int domeType = 1);
  std::string KindName() const override { return "dome"; }
  int Type() const { return GetIdentity().domeType; }
  DomeState GetState() const;
  void SetState(const DomeState& state);

 protected:
  std::optional<std::string> HandleCommand(const std::string& command) override;
  void Advance() override;

 private:
  // Starts a move of a part: rotating (types 1, 2, 5; ends stopped) or the shutter (opening ends open,
  // closing ends closed).
  void StartMove(std::size_t part, int movingState, int endState);
  std::array<long long, 2> moveEndMs_{};
  std::array<int, 2> endState_{-1, -1};
  std::string FullStatus(const DomePart& part) const;
  DomeState state_;
};

}  // namespace astrovane::sim
