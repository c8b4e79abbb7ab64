#include "core/Settings.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <stop_token>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/BackgroundTasks.h"
#include "core/LiveStatusKeys.h"
#include "core/LongWait.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

namespace astrovane::Fundamentals {
namespace {

std::atomic<ProfileSettingsStore*> g_mount{nullptr};
std::atomic<ProfileSettingsStore*> g_general{nullptr};
std::atomic<ProfileSettingsStore*> g_focuser{nullptr};
std::atomic<ProfileSettingsStore*> g_filterWheel{nullptr};

std::string Read(const std::atomic<ProfileSettingsStore*>& store, const std::string& key) {
  ProfileSettingsStore* s = store.load();
  return s ? s->Get(key) : std::string();
}

std::atomic<bool> g_hasBeforeConfirmHook{false};
std::mutex g_beforeConfirmHookLock;
std::function<void()> g_beforeConfirmHook;

void RunBeforeConfirmHook() {
  if (!g_hasBeforeConfirmHook.load()) return;
  std::function<void()> hook;
  {
    std::lock_guard lock(g_beforeConfirmHookLock);
    hook = g_beforeConfirmHook;
  }
  if (hook) hook();
}

void WriteAndConfirm(const std::atomic<ProfileSettingsStore*>& store, const std::string& key,
                     const std::string& value) {
  ProfileSettingsStore* s = store.load();
  if (!s) return;
  s->Set(key, value);
  RunBeforeConfirmHook();
  const auto start = std::chrono::steady_clock::now();
  if (s->Get(key) == value) return;
  // Another writer got in between: a wait of up to the confirm time, which the thread's stop ends.
  const std::stop_token stop = BeginLongWait();
  for (;;) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(Durations().confirmMs.load())) return;
    if (stop.stop_requested()) return;
    WaitMilliseconds(1);
    if (s->Get(key) == value) return;
  }
}

// A binary semaphore with a timed wait (one permit, shared by focuser and rotator moves).
class MoveGate {
 public:
  MoveGateResult TryAcquireFor(int ms, std::stop_token stop) {
    {
      std::lock_guard lock(mutex_);
      if (free_) {
        free_ = false;
        return MoveGateResult::Ran;
      }
    }
    // The gate is taken: a long wait, which the thread's owner learns of first (it may refuse it), and
    // which its stop ends as well as the caller's.
    const std::stop_token ownerStop = BeginLongWait();
    std::stop_callback onOwnerStop(ownerStop, [this] {
      std::lock_guard wake(mutex_);
      cv_.notify_all();
    });
    std::unique_lock lock(mutex_);
    const bool taken = cv_.wait_for(lock, stop, std::chrono::milliseconds(ms),
                                    [&] { return free_ || ownerStop.stop_requested(); }) && free_;
    if (taken) free_ = false;
    // Unlocked before the callback goes, which may be running and waiting for the lock.
    lock.unlock();
    if (taken) return MoveGateResult::Ran;
    return stop.stop_requested() || ownerStop.stop_requested() ? MoveGateResult::Stopped : MoveGateResult::Busy;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      free_ = true;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any cv_;
  bool free_ = true;
};

MoveGate& Gate() {
  static MoveGate gate;
  return gate;
}

std::int64_t ExpireTime() {
  std::int64_t t = 0;
  if (__builtin_add_overflow(CurrentJulianMilliseconds(), static_cast<std::int64_t>(Durations().commandExpireMs.load()), &t))
    throw std::overflow_error("command expiry time out of range");
  return t;
}

void WriteLiveStatus(bool focuserStore, const std::string& key, const std::string& value) {
  auto& store = focuserStore ? g_focuser : g_mount;
  WriteAndConfirm(store, key, value);
  WriteAndConfirm(store, key + "CommandExpireTime", num::FormatInt(ExpireTime()));
}

}  // namespace

SettingsDurations& Durations() {
  static SettingsDurations d;
  return d;
}

ProfileSettingsStore* MountStore() { return g_mount.load(); }
ProfileSettingsStore* GeneralStore() { return g_general.load(); }
ProfileSettingsStore* FocuserStore() { return g_focuser.load(); }
ProfileSettingsStore* FilterWheelStore() { return g_filterWheel.load(); }

void OpenStores() {
  const std::string base = ProfileSettingsStore::GetDefaultBaseFolder();
  const std::string folder = base.empty() ? std::string("Velsant Astrovane Nex")
                                          : platform::JoinPath(base, "Velsant Astrovane Nex");
  // The device stores rewrite their files for live status at most about once a second (the Alpaca
  // devices of this process write through the same instances).
  auto& mount = ProfileSettingsStore::Open(folder, "VelsantMount");
  mount.SetLiveStatusKeys(IsMountLiveStatusKey);
  auto& focuser = ProfileSettingsStore::Open(folder, "VelsantFocuser");
  focuser.SetLiveStatusKeys(IsFocuserLiveStatusKey);
  auto& filterWheel = ProfileSettingsStore::Open(folder, "VelsantFilterWheel");
  filterWheel.SetLiveStatusKeys(IsFilterWheelLiveStatusKey);
  g_mount.store(&mount);
  g_focuser.store(&focuser);
  g_filterWheel.store(&filterWheel);
  g_general.store(&ProfileSettingsStore::OpenDefault("Velsant"));
}

void CloseStoresForTesting() {
  g_mount.store(nullptr);
  g_general.store(nullptr);
  g_focuser.store(nullptr);
  g_filterWheel.store(nullptr);
}

std::string GetSetting(bool general, const std::string& key) { return Read(general ? g_general : g_mount, key); }
std::string GetFocuserSetting(const std::string& key) { return Read(g_focuser, key); }
std::string GetFilterWheelSetting(const std::string& key) { return Read(g_filterWheel, key); }

void SetSetting(bool general, const std::string& key, const std::string& value) {
  WriteAndConfirm(general ? g_general : g_mount, key, value);
}
void SetSettings(const std::vector<std::pair<std::string, std::string>>& values) {
  ProfileSettingsStore* store = g_mount.load();
  if (!store) return;
  store->Update([&values](ProfileSettingsStore::Editor& editor) {
    for (const auto& [key, value] : values) editor.Set(key, value);
  });
}
void SetFocuserSetting(const std::string& key, const std::string& value) { WriteAndConfirm(g_focuser, key, value); }
void SetFilterWheelSetting(const std::string& key, const std::string& value) {
  WriteAndConfirm(g_filterWheel, key, value);
}

void SetBeforeConfirmHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(g_beforeConfirmHookLock);
  g_hasBeforeConfirmHook.store(static_cast<bool>(hook));
  g_beforeConfirmHook = std::move(hook);
}

std::string NextConnectionCount(const std::string& stored, bool connecting) {
  const auto parsed = num::ParseInt32(stored);
  std::int64_t count = parsed ? *parsed : 0;
  if (connecting) {
    count = std::max<std::int64_t>(count, 0) + 1;
  } else {
    count = std::max<std::int64_t>(count - 1, 0);
  }
  return num::FormatInt(count);
}

void CountExternalLaunch(ProfileSettingsStore* store) {
  if (!store) return;
  store->Update([](ProfileSettingsStore::Editor& values) {
    if (values.Get("ExternalLaunched") != "1") return;
    values.Set("ASCOMConnections", NextConnectionCount(values.Get("ASCOMConnections"), true));
    values.Set("ExternalLaunched", "0");
  });
}

void WaitMilliseconds(double ms) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (elapsed >= ms) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SetMountSlewing(int raAxis, int decAxis) {
  std::string current = "00";
  if (raAxis < 0 || raAxis > 1 || decAxis < 0 || decAxis > 1) {
    current = GetSetting(false, "MountSlewing");
    if (current.size() != 2) current = "00";
  }
  std::string value(2, '0');
  value[0] = raAxis == 0 ? '0' : raAxis == 1 ? '1' : current[0];
  value[1] = decAxis == 0 ? '0' : decAxis == 1 ? '1' : current[1];
  WriteLiveStatus(false, "MountSlewing", value);
}

void SetMountTracking(bool tracking) { WriteLiveStatus(false, "MountTracking", tracking ? "1" : "0"); }
void ClearMountParked() { WriteLiveStatus(false, "MountParked", "0"); }
void SetFocuserInMotion(bool moving) { WriteLiveStatus(true, "FocuserInMotion", moving ? "1" : "0"); }
void SetRotatorInMotion(bool moving) { WriteLiveStatus(true, "RotatorInMotion", moving ? "1" : "0"); }
void SetRotatorReversed(bool reversed) { WriteLiveStatus(true, "RotatorReversed", reversed ? "1" : "0"); }

bool IsInMotion(bool focuser) {
  const std::string key = focuser ? "FocuserInMotion" : "RotatorInMotion";
  if (GetFocuserSetting(key) == "1") return true;
  auto expire = num::ParseInt64(GetFocuserSetting(key + "CommandExpireTime"));
  if (!expire) return false;
  return CurrentJulianMilliseconds() < *expire;
}

MoveGateResult RunExclusiveMove(bool focuser, const std::function<void()>& action, std::stop_token stop) {
  if (stop.stop_requested()) return MoveGateResult::Stopped;
  const MoveGateResult gate = Gate().TryAcquireFor(Durations().moveGateWaitMs.load(), stop);
  if (gate != MoveGateResult::Ran) return gate;
  try {
    action();
    StartMoveGateRelease(focuser);
  } catch (...) {
    Gate().Release();
    throw;
  }
  return MoveGateResult::Ran;
}

void StartMoveGateRelease(bool focuser) {
  const bool started = StartBackgroundTask([focuser] {
    struct ReleaseAtEnd {
      ~ReleaseAtEnd() { Gate().Release(); }
    } release;
    // An interval: the steady clock, so a step of the system clock neither holds nor frees the gate.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Durations().moveGateReleaseMaxMs.load());
    while (std::chrono::steady_clock::now() < end && IsInMotion(focuser))
      if (!PauseUnlessShuttingDown(std::chrono::milliseconds(Durations().moveGatePollMs.load()))) return;
  });
  // Shut-down has begun: nobody will move again, the gate is simply freed.
  if (!started) Gate().Release();
}

}  // namespace astrovane::Fundamentals
