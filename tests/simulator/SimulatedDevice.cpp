/*
 * Answers command frames for a simulated device under one lock: Handle lets elapsed motion land,
 * replies to the identification itself and passes the rest to the derived class.
 */
#include "tests/simulator/SimulatedDevice.h"

#include <cstdlib>

namespace astrovane::sim {

std::string Digits(long long value, int width, bool withSign) {
  std::string digits = std::to_string(std::llabs(value));
  // The sign comes on top of the width, and longer numbers are not cut: Digits(-5, 2, true) gives
  // "-05", Digits(123, 2) "123".
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  if (withSign) digits.insert(0, 1, value < 0 ? '-' : '+');
  return digits;
}

std::optional<std::string> SimulatedDevice::Handle(const std::string& command) {
  std::lock_guard lock(mutex_);
  Advance();
  if (command == ":DeviceInfo#") {
    if (!identityOverride_.empty()) return identityOverride_;
    return Digits(identity_.modelCode, 4) + Digits(identity_.domeType, 2) + Digits(identity_.accessoryCode, 2) +
           Digits(identity_.minimumVersion, 4) + "#";
  }
  // mutex_ is still held and not recursive, so handlers must not call GetIdentity.
  return HandleCommand(command);
}

Identity SimulatedDevice::GetIdentity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

void SimulatedDevice::SetIdentity(const Identity& identity) {
  std::lock_guard lock(mutex_);
  identity_ = identity;
}

void SimulatedDevice::SetIdentityReplyOverride(const std::string& reply) {
  std::lock_guard lock(mutex_);
  identityOverride_ = reply;
}

}  // namespace astrovane::sim
