#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "accessories/relay/RelayLoop.h"
#include "core/BackgroundTasks.h"
#include "core/link/CommunicationDevice.h"
#include "core/queue/IpcCommandQueue.h"

namespace astrovane::accessories {

// Firmware dated from the first known date (2014-01-02) up to lastOutdated (yymmdd) needs an update
// first; a date before the first known one counts as current.
inline bool IsOutdatedFirmware(std::int32_t date, std::int32_t lastOutdated) {
  return date >= 140102 && date <= lastOutdated;
}

// What tells the two accessory links apart for the sequence they share.
struct AccessoryLink {
  CommunicationDevice device;
  const char* queueName;
  const char* relayName;  // for the log: "focuser/rotator relay"
  std::function<std::string(const std::string& key)> getSetting;
  std::function<void(const std::string& key, const std::string& value)> setSetting;
  // The time of the last poll is taken after the poll (else at the start of its pass).
  bool pollTimeAfterPoll;
};

// The start, pass, poll and close sequence that the focuser/rotator relay and the filter-wheel relay
// share: the owning panel's queue, one guarded tick at a time on the relay's own thread, at most one
// queued command per pass (Alpaca requests first), the re-identification and firmware check of the
// device, a status poll in idle passes at most about once a second, and the closing when the device is
// gone. The device's own parts are the virtual steps below.
//
// An owner may end the relay from one of its hooks, on the relay's own thread: every step after a hook
// looks first whether that happened and then touches nothing of the relay.
class AccessoryRelay {
 public:
  virtual ~AccessoryRelay();
  AccessoryRelay(const AccessoryRelay&) = delete;
  AccessoryRelay& operator=(const AccessoryRelay&) = delete;

  // Starts the timer and the wait on the queue.
  void Start();
  // The panel's closing: no more ticks, "ServerReady" = "0", the queue leaves the registry. Idempotent;
  // requests still queued get no reply.
  void Close();
  bool IsClosed() const { return shared_->closed.load(); }
  bool RelayReady() const { return shared_->ready.load(); }
  IpcCommandQueue& CommandQueue() { return *queue_; }

  // One guarded tick; returns whether the timer is re-armed.
  bool OnRelayTimerElapsed(bool rearmTimer);
  // The device is gone: ask the owner to remove the panel (or close the relay when nobody owns it).
  void ClosePanel();

 protected:
  AccessoryRelay(AccessoryLink link, std::function<void()> closePanel);

  // The end of the construction: the firmware check of a connected device, "ServerReady" and the
  // launching program's connection. The derived constructor calls it last.
  void FinishStart();
  // The first step of the derived destructor, while its members still exist: stops the thread.
  void EndOfLife();

  // One pass (no guard); false when the relay ended during it.
  bool RunPass();
  // Runs an owner's hook; false when the owner ended the relay inside it.
  bool CallHook(const std::function<void()>& hook);

  // The device's own parts of a pass. Each returns false when the relay ended inside it (a hook).
  virtual bool DeviceConnected() const = 0;
  virtual bool Poll() = 0;
  // The reply to ":FW1#": false when the firmware is not accepted.
  virtual bool CheckFirmware(const std::string& reply) = 0;
  // After a command went out (not for the re-identification and the firmware check).
  virtual void AfterCommand(const std::string& /*command*/) {}
  // After every pass, outside the pass's exception guard's reach for the hooks.
  virtual void AfterPass() {}

  bool Recovering() const;
  // The program clock at the start of the current pass (the expiry keys are compared with it).
  std::int64_t PassTime() const { return lastPassTime_.load(); }

  const AccessoryLink link_;
  std::shared_ptr<IpcCommandQueue> queue_;

 private:
  // What outlives the relay while its thread still runs a tick that ended it.
  struct Shared {
    std::recursive_mutex relayLock;  // one tick at a time
    std::mutex closeMutex;
    std::atomic<bool> ready{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> closeRequested{false};
    std::atomic<bool> destroyed{false};
  };

  void CloseWithoutJoin();
  bool PollIfDue();

  std::function<void()> closePanel_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<RelayLoop> loop_;
  Fundamentals::ShutdownRegistration shutdown_;

  static constexpr std::int64_t kNeverPolled = INT64_MIN;
  std::atomic<std::int64_t> lastPassTime_{0};
  std::atomic<std::int64_t> lastPollSteadyMs_{kNeverPolled};
};

}  // namespace astrovane::accessories
