#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "accessories/relay/AccessoryRelay.h"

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
// "Global\VelsantFocuserCommandResponseEvent", checks both firmware dates, and in idle passes polls
// ":FI#" and ":RI#" into the focuser store's live-status keys. Its lifetime is what
// "ServerReady" = "1" in the focuser store tells the Alpaca side. The sequence itself is AccessoryRelay's.
class FocuserRotatorRelay : public AccessoryRelay {
 public:
  // The panel's construction: the queue, the firmware check of a connected focuser, "ServerReady" and
  // the launching program's connection. Ticks begin with Start.
  explicit FocuserRotatorRelay(FocuserRotatorRelayHooks hooks = {});
  ~FocuserRotatorRelay() override;

  // A command of the panel's own (nobody waits for its reply); the queue writes its predicted effect.
  void SendFocuserPanelCommand(const std::string& command, int replyLength);

  // One pass (no guard).
  void RelayFocuserCommand() { RunPass(); }
  // The two polls; false when the owner ended the relay in the display hook.
  bool PollFocuserInfo();
  bool PollRotatorInfo();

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

 protected:
  bool DeviceConnected() const override;
  bool Poll() override;
  bool CheckFirmware(const std::string& reply) override;

 private:
  FocuserRotatorRelayHooks hooks_;
  std::atomic<std::int32_t> focuserPosition_{0};
  std::atomic<double> focuserTemperature_{0.0};
  std::atomic<bool> focuserReversed_{false};
  std::atomic<std::int32_t> rotatorDeltaPosition_{0};
  std::atomic<std::int32_t> rotatorPosition_{0};
  std::atomic<std::int32_t> rotatorSize_{20};
  std::atomic<bool> rotatorReversed_{false};
};

}  // namespace astrovane::accessories
