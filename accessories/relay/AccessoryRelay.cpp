#include "accessories/relay/AccessoryRelay.h"

#include "core/FailureLog.h"
#include "core/Settings.h"
#include "core/commands/AccessoryCommands.h"
#include "core/commands/DeviceCommands.h"
#include "core/link/Links.h"
#include "platform/Clock.h"

namespace astrovane::accessories {

AccessoryRelay::AccessoryRelay(AccessoryLink link, std::function<void()> closePanel)
    : link_(std::move(link)), closePanel_(std::move(closePanel)), shared_(std::make_shared<Shared>()) {
  shared_->ready.store(true);
  queue_ = std::make_shared<IpcCommandQueue>(link_.queueName);
  loop_ = std::make_unique<RelayLoop>(link_.relayName, queue_->Semaphore(),
                                      [this](bool rearm) { return OnRelayTimerElapsed(rearm); });
}

AccessoryRelay::~AccessoryRelay() {
  // The derived destructor has stopped the thread (or handed it over when it runs on it).
  loop_.reset();
}

void AccessoryRelay::FinishStart() {
  lastPollSteadyMs_.store(SteadyMilliseconds());
  if (DeviceConnected()) {
    // The firmware check is the first command the relay executes; the first idle pass after it polls.
    if (queue_->Enqueue(accessorycmd::GetFirmware(), accessorycmd::kFirmwareReplyLength)) queue_->Signal();
    lastPollSteadyMs_.store(kNeverPolled);
  }
  link_.setSetting("ServerReady", "1");
  // When another program launched us, that program is already a client: count it.
  Fundamentals::CountExternalLaunch(link_.device == CommunicationDevice::Focuser ? Fundamentals::FocuserStore()
                                                                                  : Fundamentals::FilterWheelStore());
  // Shut-down closes a relay that its panel has not closed yet.
  shutdown_ = Fundamentals::ShutdownRegistration(link_.relayName, [this] { Close(); });
}

void AccessoryRelay::EndOfLife() {
  shutdown_.Reset();
  shared_->destroyed.store(true);
  Close();
}

void AccessoryRelay::Start() { loop_->Start(); }

void AccessoryRelay::Close() {
  CloseWithoutJoin();
  try {
    loop_->Stop();
    Fundamentals::ClearFailure(std::string(link_.relayName) + " stop");
  } catch (...) {
    Fundamentals::LogFailure(std::string(link_.relayName) + " stop");
  }
}

void AccessoryRelay::CloseWithoutJoin() {
  {
    std::lock_guard lock(shared_->closeMutex);
    if (shared_->closed.exchange(true)) return;
  }
  shared_->ready.store(false);
  try {
    link_.setSetting("ServerReady", "0");
    Fundamentals::ClearFailure(std::string(link_.relayName) + " readiness reset");
  } catch (...) {
    Fundamentals::LogFailure(std::string(link_.relayName) + " readiness reset");
  }
  try {
    loop_->RequestStop();
    // Requests still queued get no reply; their senders' time-outs apply.
    queue_->Dispose();
    Fundamentals::ClearFailure(std::string(link_.relayName) + " close");
  } catch (...) {
    Fundamentals::LogFailure(std::string(link_.relayName) + " close");
  }
}

bool AccessoryRelay::Recovering() const { return Fundamentals::GetChannel(link_.device).Recovering.load(); }

bool AccessoryRelay::CallHook(const std::function<void()>& hook) {
  if (!hook) return true;
  const auto shared = shared_;
  // A copy: the hook lives in the relay, and the owner may end the relay inside it.
  const auto call = hook;
  call();
  return !shared->destroyed.load();
}

void AccessoryRelay::ClosePanel() {
  const auto shared = shared_;
  const char* const name = link_.relayName;  // the hook may end the relay
  try {
    if (shared->closed.load() || shared->closeRequested.exchange(true)) return;
    if (closePanel_)
      CallHook(closePanel_);
    else
      CloseWithoutJoin();
    Fundamentals::ClearFailure(std::string(name) + " panel close");
  } catch (...) {
    Fundamentals::LogFailure(std::string(name) + " panel close");
  }
}

bool AccessoryRelay::OnRelayTimerElapsed(bool rearmTimer) {
  // The relay may end inside a hook of this tick: what the tick still needs is held here.
  const auto shared = shared_;
  std::lock_guard lock(shared->relayLock);
  if (shared->closed.load() || !shared->ready.load()) return false;
  if (!DeviceConnected() && !Recovering()) {
    ClosePanel();
    return false;
  }
  const char* const name = link_.relayName;  // the pass may end the relay
  bool alive = true;
  try {
    alive = RunPass();
    Fundamentals::ClearFailure(std::string(name) + " pass");
  } catch (...) {
    // A failed pass is dropped; the next one starts afresh.
    Fundamentals::LogFailure(std::string(name) + " pass");
  }
  if (!alive || shared->destroyed.load()) return false;
  try {
    AfterPass();
    Fundamentals::ClearFailure(std::string(name) + " after pass");
  } catch (...) {
    Fundamentals::LogFailure(std::string(name) + " after pass");
  }
  if (!shared->ready.load() || (!DeviceConnected() && !Recovering())) {
    ClosePanel();
    return false;
  }
  return rearmTimer;
}

bool AccessoryRelay::PollIfDue() {
  // An interval: the steady clock, so a step of the system time neither stops nor hurries the polls.
  const std::int64_t passStart = SteadyMilliseconds();
  const std::int64_t last = lastPollSteadyMs_.load();
  if (last != kNeverPolled && passStart - last <= RelayDurations().pollIntervalMs.load()) return true;
  if (!Poll()) return false;
  lastPollSteadyMs_.store(link_.pollTimeAfterPoll ? SteadyMilliseconds() : passStart);
  return true;
}

bool AccessoryRelay::RunPass() {
  lastPassTime_.store(CurrentJulianMilliseconds());
  std::string command;
  std::int32_t id = 0, replyLength = 0;
  if (!queue_->TryDequeue(command, id, replyLength)) return PollIfDue();

  const std::string reply =
      command.empty() ? std::string() : Fundamentals::SendCommandAndReceive(link_.device, command, replyLength);
  bool firmwareAccepted = true;
  if (command == devicecmd::GetDeviceInfo()) {
    Fundamentals::ParseDeviceInfo(link_.device);
    if (DeviceConnected() && queue_->Enqueue(accessorycmd::GetFirmware(), accessorycmd::kFirmwareReplyLength)) queue_->Signal();
  } else if (command == accessorycmd::GetFirmware()) {
    firmwareAccepted = CheckFirmware(reply);
  } else {
    AfterCommand(command);
  }
  queue_->InProcessQueue()->Complete(id, reply);
  if (firmwareAccepted && DeviceConnected()) return true;
  // Outdated firmware, or the device was declared gone meanwhile; a recovering link keeps its panel.
  if (Recovering()) return true;
  if (Fundamentals::ClearConnected(link_.device)) Fundamentals::RaiseConnectionStateChanged(link_.device, false);
  const auto shared = shared_;
  ClosePanel();
  return !shared->destroyed.load();
}

}  // namespace astrovane::accessories
