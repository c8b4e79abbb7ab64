#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/BackgroundTasks.h"
#include "core/FailureLog.h"
#include "core/Log.h"
#include "core/link/Links.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::Fundamentals {
namespace {
std::mutex g_workMutex;
std::condition_variable g_workChanged;
bool g_stopped = false;
int g_running = 0;

bool Stopped() {
  std::lock_guard lock(g_workMutex);
  return g_stopped;
}

// Waits ms unless the link work or the program stops meanwhile; false when stopped.
bool Pause(int ms) {
  std::unique_lock lock(g_workMutex);
  return !g_workChanged.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0),
                                 [] { return g_stopped || ConnectingStopped(); });
}

void TaskFinished() {
  std::lock_guard lock(g_workMutex);
  --g_running;
  g_workChanged.notify_all();
}

// Starts body as a background task that StopLinkBackgroundWork waits for; false once stopped. A body
// that waits for a thread counts as running: it runs when a thread comes free, or is dropped at
// shut-down, and either way it counts off when it goes.
bool StartLinkTask(std::string what, std::function<void()> body) {
  {
    std::lock_guard lock(g_workMutex);
    if (g_stopped) return false;
    ++g_running;
  }
  struct CountOff {
    ~CountOff() { TaskFinished(); }
  };
  return StartBackgroundTask([counted = std::make_shared<CountOff>(), body = std::move(body)] { body(); },
                             std::move(what));
}

// A socket holds no port of the list: its loss is never put off.
bool PortStillListed(CommunicationChannel& channel) { return IsSerialPortListed(channel.OccupiedPortName()); }

void ReconnectionLoop(CommunicationDevice device, CommunicationChannel& ch) {
  struct ClearRecovering {
    CommunicationChannel& ch;
    ~ClearRecovering() { ch.Recovering = false; }
  } clearRecovering{ch};
  const std::string name = DeviceName(device);
  const int attempts = LinkDurations().reconnectAttempts.load();
  WriteLog(name + " reconnect retry loop started.");
  for (int n = 1; n <= attempts; ++n) {
    {
      std::lock_guard lock(ch.SyncRoot);
      if (ch.UserDisconnected.load() || !ch.Lost.load() || Stopped() || ConnectingStopped()) return;
      WriteLog(name + " reconnect attempt " + num::FormatInt(n) + " of " + num::FormatInt(attempts) + ".");
      ch.Connecting = true;
      bool ok = false;
      try {
        ok = Connect(device, true);
        Fundamentals::ClearFailure(DevicePlace(device, "reconnection attempt"));
      } catch (...) {
        Fundamentals::LogFailure(DevicePlace(device, "reconnection attempt"));
        ok = false;
      }
      ch.Connecting = false;
      if (ok) {
        ch.Lost = false;
        ch.ConsecutiveErrors = 0;
        ch.ResyncPending = false;
        ch.ResetStatistics();
        ch.LossStartMs = 0;
        RaiseConnectionStateChanged(device, true);
        WriteLog(name + " reconnected.");
        return;
      }
      ch.Lost = true;  // the attempt's reset cleared it
    }
    if (n < attempts && !Pause(LinkDurations().reconnectPauseMs.load())) return;
  }
  std::lock_guard lock(ch.SyncRoot);
  if (ch.UserDisconnected.load()) return;
  ClearConnected(device);
  Disconnect(device);
  ch.Lost = true;
  ch.LossStartMs = 0;
  WriteLog("ERROR: " + name + " reconnect failed after " + num::FormatInt(attempts) +
           " attempts. Device left disconnected.");
}
// The caller has set Recovering, which stays set while the loop waits for a thread; it falls back when no
// task can start any more (shutting down).
void StartRecoveryLoop(CommunicationDevice device, CommunicationChannel& ch) {
  if (!StartLinkTask("the " + std::string(DeviceName(device)) + " reconnect retry loop",
                     [device, &ch] { ReconnectionLoop(device, ch); }))
    ch.Recovering = false;
}
}  // namespace

void ReportCommunicationLoss(CommunicationDevice device, CommunicationChannel& ch, const std::string& message) {
  std::lock_guard lock(ch.SyncRoot);
  if (ch.Lost.load() || ch.Recovering.load() || ch.Connecting.load()) return;
  // A port the system still lists is never given up: the device may only be switched off.
  if (PortStillListed(ch)) {
    ch.LossStartMs = 0;
    return;
  }
  const int graceMs = LinkDurations().lossGraceMs.load();
  // A guard time: the steady clock, which a change of the system time does not move.
  const std::int64_t now = SteadyMilliseconds();
  const std::int64_t start = ch.LossStartMs.load();
  if (start != 0) {
    if (now - start >= graceMs) DeclareCommunicationLoss(device, ch, message);
    return;
  }
  ch.LossStartMs = now;
  ch.SetLossMessage(message);
  WriteLog(std::string(DeviceName(device)) + " communication loss detected. Waiting " + num::FormatInt(graceMs) +
           " ms before disconnect.");
  // Should it wait for a thread, a later report past the grace declares the loss as well.
  StartLinkTask("the " + std::string(DeviceName(device)) + " communication loss check", [device, &ch, graceMs] {
    if (!Pause(graceMs)) return;
    try {
      CheckCommunicationLoss(device, ch);
      Fundamentals::ClearFailure(DevicePlace(device, "communication loss check"));
    } catch (...) {
      Fundamentals::LogFailure(DevicePlace(device, "communication loss check"));
    }
  });
}

void CheckCommunicationLoss(CommunicationDevice device, CommunicationChannel& ch) {
  std::lock_guard lock(ch.SyncRoot);
  const std::int64_t start = ch.LossStartMs.load();
  if (ch.Lost.load() || ch.Recovering.load() || start == 0) return;
  if (SteadyMilliseconds() - start >= LinkDurations().lossGraceMs.load())
    DeclareCommunicationLoss(device, ch, ch.LossMessage());
}

void DeclareCommunicationLoss(CommunicationDevice device, CommunicationChannel& ch, const std::string& message) {
  std::lock_guard lock(ch.SyncRoot);
  if (PortStillListed(ch)) {
    ch.LossStartMs = 0;
    return;
  }
  ch.Lost = true;
  ch.LossStartMs = 0;
  WriteLog(message);
  // Marked as recovering before the device reads as disconnected: a relay or window that looks in
  // between must see a link being won back, not a device gone for good (it would close its page).
  const bool startRecovery = !ch.Recovering.exchange(true);
  if (ClearConnected(device)) RaiseConnectionStateChanged(device, false);
  Disconnect(device);
  if (startRecovery) StartRecoveryLoop(device, ch);
}

void AttemptCommunicationRecovery(CommunicationDevice device, CommunicationChannel& ch) {
  if (ch.Recovering.exchange(true)) return;
  StartRecoveryLoop(device, ch);
}

void StopLinkBackgroundWork(int timeoutMs) {
  std::unique_lock lock(g_workMutex);
  g_stopped = true;
  g_workChanged.notify_all();
  g_workChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_running == 0; });
}

void WakeLinkBackgroundWork() {
  std::lock_guard lock(g_workMutex);
  g_workChanged.notify_all();
}

void ResumeLinkBackgroundWork() {
  std::lock_guard lock(g_workMutex);
  g_stopped = false;
}

int RunningLinkTasks() {
  std::lock_guard lock(g_workMutex);
  return g_running;
}

}  // namespace astrovane::Fundamentals
