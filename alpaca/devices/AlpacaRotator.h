#pragma once
#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "alpaca/devices/AlpacaDeviceCommon.h"
#include "alpaca/wire/AlpacaStateValue.h"

namespace astrovane::alpaca {

// Angles of the rotator in the store and on the device: hundredths of an arcsecond.
inline constexpr std::int32_t kCentiArcsecondsPerTurn = 129600000;
inline constexpr std::int32_t kCentiArcsecondsPerDegree = 360000;

// units in [0, 129600000).
std::int32_t WrapCentiArcseconds(std::int32_t units);

// The camera rotator as an ASCOM Rotator (interface version 4). The mechanical position is
// "RotatorPosition"; the sky position adds the sync offset "RotatorDeltaPosition". Moves go through
// the focuser/rotator move gate.
class AlpacaRotator : public AlpacaCommonMembers {
 public:
  // stopping: the host's stop, which ends a wait for the move gate.
  explicit AlpacaRotator(std::stop_token stopping = {});

  // ---- common members ----
  std::string Action(const std::string& name, const std::string& parameters);
  std::vector<std::string> SupportedActions() const { return {}; }
  std::vector<AlpacaStateValue> DeviceState();

  // ---- rotator ----
  bool CanReverse() const { return true; }
  bool IsMoving();
  float MechanicalPosition();
  float Position();
  bool Reverse();
  void SetReverse(bool value);
  float StepSize();
  float TargetPosition() const { return targetPosition_.load(); }
  void Halt();
  void Move(float offset);
  void MoveAbsolute(float position);
  void MoveMechanical(float position);
  void Sync(float position);

 private:
  // The requested angle brought into [0, 360): sets the target position and answers its units.
  std::int32_t Normalize(float degrees);
  void RunMove(std::string_view member, std::int32_t units);

  std::atomic<float> targetPosition_{0.0f};
  std::stop_token stopping_;
};

}  // namespace astrovane::alpaca
