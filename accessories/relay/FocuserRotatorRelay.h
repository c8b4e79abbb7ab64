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

// What the relay asks of the Focuser/Rotator tab that owns it (all may be empty).
struct FocuserRotatorRelayHooks {
  // After a valid ":FI#" / ":RI#" poll; the tab posts its display work to the UI thread itself.
  std::function<void()> refreshFocuserDisplay;
  std::function<void()> refreshRotatorDisplay;
  // Remove the panel (the tab posts this to the UI thread and then calls Close). Without it the relay
  // closes itself.
  std::function<void()> closePanel;
};

// The relay of the focuser/rotator link, without any UI: owns the queue
// "Global\VelsantFocuserCommandResponseEvent", executes one queued command per tick (Alpaca requests
// before the panel's own), checks the firmware and re-identifies the unit, and when the queue is empty
// polls ":FI#" and ":RI#" at most about once a second into the focuser store's live-status keys. Its
// lifetime is what "ServerReady" = "1" in the focuser store tells the Alpaca side.
class FocuserRotatorRelay {
 public:
  // The panel's construction: the queue, the firmware check of a connected focuser, "ServerReady" and
  // the launching program's connection. Ticks begin with Start.
  explicit FocuserRotatorRelay(FocuserRotatorRelayHooks hooks = {});
  ~FocuserRotatorRelay();
  FocuserRotatorRelay(const FocuserRotatorRelay&) = delete;
  FocuserRotatorRelay& operator=(const FocuserRotatorRelay&) = delete;

  // Starts the 100 ms timer and the wait on the queue.
  void Start();
  // The panel's closing: no more ticks, "ServerReady" = "0", the queue leaves the registry. Idempotent;
  // requests still queued get no reply.
  void Close();
  bool IsClosed() const { return closed_.load(); }

  // A command of the panel's own (nobody waits for its reply), with its live-status bookkeeping.
  void SendFocuserPanelCommand(const std::string& command, int replyLength);

  // One guarded tick; returns whether the timer is re-armed.
  bool OnRelayTimerElapsed(bool rearmTimer);
  // One pass (no guard).
  void RelayFocuserCommand();
  void PollFocuserInfo();
  void PollRotatorInfo();
  // The device is gone: ask the owner to remove the panel (or close the relay when nobody owns it).
  void ClosePanel();

  IpcCommandQueue& CommandQueue() { return *queue_; }
  bool RelayReady() const { return relayReady_.load(); }

  // What the last valid polls reported, for the tab's display.
  std::int32_t FocuserPosition() const { return focuserPosition_.load(); }
  double FocuserTemperature() const { return focuserTemperature_.load(); }
  bool FocuserReversed() const { return focuserReversed_.load(); }
  std::int32_t RotatorDeltaPosition() const { return rotatorDeltaPosition_.load(); }
  std::int32_t RotatorPosition() const { return rotatorPosition_.load(); }
  std::int32_t RotatorSize() const { return rotatorSize_.load(); }
  bool RotatorReversed() const { return rotatorReversed_.load(); }
  // The tab's own controls set these (zero button, direction check boxes, size Apply).
  void SetFocuserPosition(std::int32_t value) { focuserPosition_.store(value); }
  void SetFocuserReversed(bool value) { focuserReversed_.store(value); }
  void SetRotatorSize(std::int32_t value) { rotatorSize_.store(value); }
  void SetRotatorReversed(bool value) { rotatorReversed_.store(value); }

 private:
  // The closing steps without waiting for the relay thread (a tick may be the caller).
  void CloseWithoutJoin();

  FocuserRotatorRelayHooks hooks_;
  std::shared_ptr<IpcCommandQueue> queue_;
  std::unique_ptr<RelayLoop> loop_;
  std::recursive_mutex relayLock_;  // one tick at a time
  std::atomic<bool> relayReady_{false};
  std::atomic<bool> closed_{false};
  std::mutex closeMutex_;

  std::atomic<std::int64_t> lastPassTime_{0};
  std::atomic<std::int64_t> lastPollTime_{0};
  std::atomic<std::int32_t> focuserPosition_{0};
  std::atomic<double> focuserTemperature_{0.0};
  std::atomic<bool> focuserReversed_{false};
  std::atomic<std::int32_t> rotatorDeltaPosition_{0};
  std::atomic<std::int32_t> rotatorPosition_{0};
  std::atomic<std::int32_t> rotatorSize_{20};
  std::atomic<bool> rotatorReversed_{false};
};

// A status reply of exactly length characters: a sign, digits, and "#" at the end.
bool IsWellFormedStatusReply(const std::string& reply, std::size_t length);

}  // namespace astrovane::accessories
