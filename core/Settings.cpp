#include "core/Settings.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// The one permit shared by focuser and rotator moves. A move holds it while its action runs; after the
// action the device's motion holds it: it is free again once that device no longer reads as moving
// (IsInMotion) or the release cap has passed. Nobody watches the motion in between: the next mover looks,
// at once and then at the poll interval, so a move costs no thread of its own.
class MoveGate {
 public:
  MoveGateResult TryAcquireFor(int ms, std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (TryTake()) return MoveGateResult::Ran;
    // The gate is taken: a long wait, which the thread's owner learns of first (it may refuse it), and
    // which its stop ends as well as the caller's.
    const std::stop_token ownerStop = BeginLongWait();
    std::stop_callback onOwnerStop(ownerStop, [this] {
      std::lock_guard wake(mutex_);
      cv_.notify_all();
    });
    for (;;) {
      if (stop.stop_requested() || ownerStop.stop_requested()) return MoveGateResult::Stopped;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return MoveGateResult::Busy;
      {
        std::unique_lock lock(mutex_);
        const std::uint64_t seen = turn_;
        const auto poll = std::chrono::milliseconds(std::max(1, Durations().moveGatePollMs.load()));
        cv_.wait_for(lock, stop, std::min<std::chrono::steady_clock::duration>(poll, deadline - now),
                     [&] { return turn_ != seen || ownerStop.stop_requested(); });
      }
      if (stop.stop_requested() || ownerStop.stop_requested()) return MoveGateResult::Stopped;
      if (TryTake()) return MoveGateResult::Ran;
    }
  }
  // The action ran: the permit passes to the device's motion, for at most the release cap.
  void HandToMotion(bool focuser) noexcept {
    {
      std::lock_guard lock(mutex_);
      state_ = State::Motion;
      focuser_ = focuser;
      // An interval: the steady clock, so a step of the system clock neither holds nor frees the gate.
      motionEnd_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(Durations().moveGateReleaseMaxMs.load());
      ++turn_;
    }
    cv_.notify_all();
  }
  // The action failed: the permit is free at once.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      state_ = State::Free;
      ++turn_;
    }
    cv_.notify_all();
  }

 private:
  enum class State { Free, Action, Motion };

  bool TryTake() {
    std::unique_lock lock(mutex_);
    if (state_ == State::Free) return Take();
    if (state_ == State::Action) return false;
    const bool focuser = focuser_;
    const auto motionEnd = motionEnd_;
    const std::uint64_t seen = turn_;
    // The store is read without the gate's lock; the permit is taken only if nobody took it meanwhile.
    lock.unlock();
    // Shut-down has begun: nobody will move again, the gate is simply free.
    const bool settled = ShutdownBegun() || std::chrono::steady_clock::now() >= motionEnd || !IsInMotion(focuser);
    if (!settled) return false;
    lock.lock();
    return turn_ == seen && Take();
  }
  bool Take() {
    state_ = State::Action;
    ++turn_;
    return true;
  }

  std::mutex mutex_;
  std::condition_variable_any cv_;
  State state_ = State::Free;
  bool focuser_ = true;
  std::chrono::steady_clock::time_point motionEnd_{};
  std::uint64_t turn_ = 0;  // counts every change of the state, so a look that raced one is not trusted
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

std::string Companion(const std::string& key) { return key + "CommandExpireTime"; }

bool ClaimLapsed(const std::string& companion, std::int64_t now, CompanionWithoutTime withoutTime) {
  const auto expire = num::ParseInt64(companion);
  if (!expire) return withoutTime == CompanionWithoutTime::Lapsed;
  return *expire < now;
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

void WriteLiveStatus(ProfileSettingsStore* store, const std::string& key, const std::string& value,
                     std::int64_t expire) {
  if (!store) return;
  store->Update([key, value, expireText = num::FormatInt(expire)](ProfileSettingsStore::Editor& values) {
    values.Set(key, value);
    values.Set(Companion(key), expireText);
  });
}

void WriteUnlessClaimed(ProfileSettingsStore* store, const std::string& key, const std::string& value,
                        std::int64_t now, CompanionWithoutTime withoutTime) {
  if (!store) return;
  // Most polls find the value in place or the key claimed and need no store step. This look may be a
  // moment old, but what it lets pass is decided again below, and leaving K alone never undoes a
  // prediction.
  if (store->Get(key) == value || !ClaimLapsed(store->Get(Companion(key)), now, withoutTime)) return;
  store->Update([key, value, now, withoutTime](ProfileSettingsStore::Editor& values) {
    if (values.Get(key) != value && ClaimLapsed(values.Get(Companion(key)), now, withoutTime)) values.Set(key, value);
  });
}

void SetMountSlewing(int raAxis, int decAxis, MalformedSlewing malformed) {
  const std::string expire = num::FormatInt(ExpireTime());
  ProfileSettingsStore* store = g_mount.load();
  if (!store) return;
  // The axis kept is read in the same step that writes: a poll cannot slip its value in between.
  store->Update([raAxis, decAxis, malformed, expire](ProfileSettingsStore::Editor& values) {
    std::string current = "00";
    if (raAxis < 0 || raAxis > 1 || decAxis < 0 || decAxis > 1) {
      current = values.Get("MountSlewing");
      if (current.size() != 2) {
        if (malformed == MalformedSlewing::LeaveAlone) return;
        current = "00";
      }
    }
    std::string value(2, '0');
    value[0] = raAxis == 0 ? '0' : raAxis == 1 ? '1' : current[0];
    value[1] = decAxis == 0 ? '0' : decAxis == 1 ? '1' : current[1];
    values.Set("MountSlewing", value);
    values.Set(Companion("MountSlewing"), expire);
  });
}

void SetMountTracking(bool tracking) {
  WriteLiveStatus(g_mount.load(), "MountTracking", tracking ? "1" : "0", ExpireTime());
}
void ClearMountParked() { WriteLiveStatus(g_mount.load(), "MountParked", "0", ExpireTime()); }
void SetFocuserInMotion(bool moving) {
  WriteLiveStatus(g_focuser.load(), "FocuserInMotion", moving ? "1" : "0", ExpireTime());
}
void SetRotatorInMotion(bool moving) {
  WriteLiveStatus(g_focuser.load(), "RotatorInMotion", moving ? "1" : "0", ExpireTime());
}
void SetRotatorReversed(bool reversed) {
  WriteLiveStatus(g_focuser.load(), "RotatorReversed", reversed ? "1" : "0", ExpireTime());
}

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
  } catch (...) {
    Gate().Release();
    throw;
  }
  // From here nothing can fail: a move that was sent is answered as sent.
  StartMoveGateRelease(focuser);
  return MoveGateResult::Ran;
}

void StartMoveGateRelease(bool focuser) noexcept { Gate().HandToMotion(focuser); }

}  // namespace astrovane::Fundamentals
