#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "accessories/relay/AccessoryRelay.h"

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
// "Global\VelsantFilterWheelCommandResponseEvent", marks the wheel turning for a move, checks the
// firmware, and in idle passes polls ":WP#" into "FilterWheelPosition" and "FilterWheelInMotion".
// Its lifetime is what "ServerReady" = "1" in the filter-wheel store tells the Alpaca side. The
// sequence itself is AccessoryRelay's.
class FilterWheelRelay : public AccessoryRelay {
 public:
  explicit FilterWheelRelay(FilterWheelRelayHooks hooks = {});
  ~FilterWheelRelay() override;

  // A command of the panel's own; a move (":WMnn#") marks the wheel turning.
  void QueueFilterWheelCommand(const std::string& command, int replyLength);

  // One pass (no guard).
  void RelayFilterWheelCommand() { RunPass(); }
  // The poll; false when the owner ended the relay in the status hook.
  bool PollFilterWheelPosition();

  std::int32_t CurrentPosition() const { return currentPosition_.load(); }

 protected:
  bool DeviceConnected() const override;
  bool Poll() override;
  bool CheckFirmware(const std::string& reply) override;
  void AfterCommand(const std::string& command) override;
  void AfterPass() override;

 private:
  void MarkMoving(std::int64_t now);

  FilterWheelRelayHooks hooks_;
  std::atomic<bool> firmwareOutdatedPending_{false};
  std::atomic<std::int32_t> currentPosition_{0};
};

}  // namespace astrovane::accessories
