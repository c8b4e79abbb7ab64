#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "accessories/relay/RelayLoop.h"
#include "core/queue/IpcCommandQueue.h"

namespace astrovane::accessories {

// What the relay asks of the Filter Wheel tab that owns it (all may be empty).
struct FilterWheelRelayHooks {
  // After every poll that read a usable reply; the tab posts its display work itself.
  std::function<void()> updateFilterWheelStatus;
  // Remove the panel (the tab posts this to the UI thread and then calls Close). Without it the relay
  // closes itself.
  std::function<void()> closePanel;
};

// The relay of the filter-wheel link, without any UI: owns the queue
// "Global\VelsantFilterWheelCommandResponseEvent", executes one queued command per tick (Alpaca
// requests first), marks the wheel turning for a move, checks the firmware and re-identifies the wheel,
// and when the queue is empty polls ":WP#" at most about once a second into "FilterWheelPosition" and
// "FilterWheelInMotion". Its lifetime is what "ServerReady" = "1" in the filter-wheel store tells the
// Alpaca side.
class FilterWheelRelay {
 public:
  explicit FilterWheelRelay(FilterWheelRelayHooks hooks = {});
  ~FilterWheelRelay();
  FilterWheelRelay(const FilterWheelRelay&) = delete;
  FilterWheelRelay& operator=(const FilterWheelRelay&) = delete;

  // Starts the 100 ms timer and the wait on the queue.
  void Start();
  // The panel's closing: no more ticks, "ServerReady" = "0", the queue leaves the registry. Idempotent.
  void Close();
  bool IsClosed() const { return closed_.load(); }

  // A command of the panel's own; a move (":WMnn#") marks the wheel turning.
  void QueueFilterWheelCommand(const std::string& command, int replyLength);

  // One guarded tick; returns whether the timer is re-armed.
  bool OnRelayTimerElapsed(bool rearm);
  // One pass (no guard).
  void RelayFilterWheelCommand();
  void PollFilterWheelPosition();
  void ClosePanel();

  IpcCommandQueue& CommandQueue() { return *queue_; }
  bool RelayReady() const { return relayReady_.load(); }
  std::int32_t CurrentPosition() const { return currentPosition_.load(); }

 private:
  void CloseWithoutJoin();
  // The reply to ":FW1#"; false when the check failed.
  bool CheckFirmware(const std::string& reply);
  void MarkMoving(std::int64_t now);

  FilterWheelRelayHooks hooks_;
  std::shared_ptr<IpcCommandQueue> queue_;
  std::unique_ptr<RelayLoop> loop_;
  std::recursive_mutex relayLock_;
  std::atomic<bool> relayReady_{false};
  std::atomic<bool> closed_{false};
  std::mutex closeMutex_;

  std::atomic<bool> firmwareOutdatedPending_{false};
  std::atomic<std::int32_t> currentPosition_{0};
  std::atomic<std::int64_t> lastPassTime_{0};
  std::atomic<std::int64_t> lastPollTime_{0};
  std::atomic<std::int64_t> inMotionExpireTime_{0};
};

}  // namespace astrovane::accessories
