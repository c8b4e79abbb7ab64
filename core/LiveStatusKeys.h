#pragma once
#include <span>
#include <string>

namespace astrovane::Fundamentals {

// A live-status key and the value start-up resets it to.
struct LiveStatusKey {
  const char* key;
  const char* idleValue;
};

// The live-status keys of each device store, in the order start-up resets them. The mount store's list holds
// the dome's keys; the optics values that start-up checks between the mount's and the dome's keys are
// settings, and "MaxFilterWheelPosition" (the filter count) is reset on its own after the filter wheel's.
std::span<const LiveStatusKey> MountLiveStatusKeys();
std::span<const LiveStatusKey> DomeLiveStatusKeys();
std::span<const LiveStatusKey> FocuserLiveStatusKeys();
std::span<const LiveStatusKey> FilterWheelLiveStatusKeys();

// Whether a key of the mount store (mount and dome), the focuser store or the filter-wheel store is live
// status: what the devices report and what a queued command predicts, which the program rewrites as it polls.
bool IsMountLiveStatusKey(const std::string& key);
bool IsFocuserLiveStatusKey(const std::string& key);
bool IsFilterWheelLiveStatusKey(const std::string& key);

}  // namespace astrovane::Fundamentals
