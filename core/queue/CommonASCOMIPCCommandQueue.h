#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "core/queue/InProcessCommandQueue.h"

namespace astrovane {

// Queue names (keys of the in-process registry).
inline constexpr const char* kMountCommandQueueName = "Global\\VelsantCommandResponseEvent";
inline constexpr const char* kFocuserCommandQueueName = "Global\\VelsantFocuserCommandResponseEvent";
inline constexpr const char* kFilterWheelCommandQueueName = "Global\\VelsantFilterWheelCommandResponseEvent";

// How long an Alpaca sender waits for a reply; tests shorten it.
std::atomic<int>& AlpacaQueueTimeoutMs();  // 3000 ms

// The Alpaca device's handle of its queue: the name and the time-out.
class CommonASCOMIPCCommandQueue {
 public:
  explicit CommonASCOMIPCCommandQueue(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  int TimeoutMs() const { return AlpacaQueueTimeoutMs().load(); }

  // InProcessCommandQueue::TrySendByName with this queue's name and time-out.
  bool TrySend(const std::string& command, std::int32_t expectedLength, std::string& reply,
               const InProcessCommandQueue::OnQueued& onQueued = nullptr,
               CommandSender sender = CommandSender::Unnamed) const {
    return InProcessCommandQueue::TrySendByName(name_, command, expectedLength, onQueued, TimeoutMs(), reply, sender);
  }

 private:
  std::string name_;
};

}  // namespace astrovane
