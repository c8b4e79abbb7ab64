#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/ProfileSettingsStore.h"
#include "platform/Clock.h"

namespace astrovane::Fundamentals {

// The four stores; null until start-up (or a test) opens them.
ProfileSettingsStore* MountStore();
ProfileSettingsStore* GeneralStore();
ProfileSettingsStore* FocuserStore();
ProfileSettingsStore* FilterWheelStore();

// Opens the four stores in their folders under the default base folder (start-up step 2).
void OpenStores();
// For tests: forget the opened stores (getters read "", setters do nothing).
void CloseStoresForTesting();

// Readers give "" for a key that is absent or empty, and for a store that is not open.
std::string GetSetting(bool general, const std::string& key);
std::string GetFocuserSetting(const std::string& key);
std::string GetFilterWheelSetting(const std::string& key);
// Mount store, the common case.
inline std::string GetSetting(const std::string& key) { return GetSetting(false, key); }

// Write and confirm: write, then read back every 1 ms until it reads the value, at most 500 ms.
void SetSetting(bool general, const std::string& key, const std::string& value);
void SetFocuserSetting(const std::string& key, const std::string& value);
void SetFilterWheelSetting(const std::string& key, const std::string& value);
inline void SetSetting(const std::string& key, const std::string& value) { SetSetting(false, key, value); }
// Live status of the mount store that one computation gives, written together as one store operation.
// Not read back: the store holds live status in memory, where it reads back at once.
void SetSettings(const std::vector<std::pair<std::string, std::string>>& values);
// Tests: runs between a setter's write and its first read-back, where another process may write the
// same key; an empty function removes it.
void SetBeforeConfirmHookForTesting(std::function<void()> hook);

// A program that started this one (it left "ExternalLaunched" = "1" in the device's store) counts as one
// Alpaca client: adds one to "ASCOMConnections" and sets "ExternalLaunched" to "0", as one step under the
// store's file lock, so a client count that other processes change at the same time loses nothing.
void CountExternalLaunch(ProfileSettingsStore* store);
// The client count after one client connects (true) or leaves (false), from the stored text: a text that
// is no number counts as 0; never below 0.
std::string NextConnectionCount(const std::string& stored, bool connecting);

// Returns when at least ms milliseconds have passed (sleeping 1 ms steps); 0 or less returns at once.
void WaitMilliseconds(double ms);

// Durations that tests shorten.
struct SettingsDurations {
  std::atomic<int> confirmMs{500};
  std::atomic<int> commandExpireMs{2000};
  std::atomic<int> moveGateWaitMs{240000};
  std::atomic<int> moveGateReleaseMaxMs{120000};
  std::atomic<int> moveGatePollMs{100};
};
SettingsDurations& Durations();

// A live-status key K and its companion K + "CommandExpireTime": a command's prediction writes K and a
// time into the companion; until that time has passed the status polls leave K alone.
//
// A prediction: K = value and its companion = expire (program clock), as one store step, so that no
// poll comes between the two. Nothing is read back: the step's change is in the store at once (it
// stands for the write-and-confirm of each key).
void WriteLiveStatus(ProfileSettingsStore* store, const std::string& key, const std::string& value,
                     std::int64_t expire);
// What a companion that holds no time means to a poll.
enum class CompanionWithoutTime { Claims, Lapsed };
// A status poll's write: K = value unless a command claimed K, that is unless its companion holds a time
// that is not earlier than now. The check and the write are one store step, so a prediction made while
// the poll runs is never replaced by what the device said before it; nothing is read back here either.
void WriteUnlessClaimed(ProfileSettingsStore* store, const std::string& key, const std::string& value,
                        std::int64_t now, CompanionWithoutTime withoutTime = CompanionWithoutTime::Claims);

// Live-status writers: the key and "<key>CommandExpireTime" = now + 2000 ms, one prediction each.
// An axis outside 0..1 keeps its character of "MountSlewing" (read in the same step); over a value that
// is not two characters long the windows build on "00", while the Alpaca telescope writes nothing.
enum class MalformedSlewing { BuildOnIdle, LeaveAlone };
void SetMountSlewing(int raAxis, int decAxis, MalformedSlewing malformed = MalformedSlewing::BuildOnIdle);
void SetMountTracking(bool tracking);
void ClearMountParked();
void SetFocuserInMotion(bool moving);
void SetRotatorInMotion(bool moving);
void SetRotatorReversed(bool reversed);

// "FocuserInMotion" (focuser) or "RotatorInMotion" is "1", or its companion lies in the future.
bool IsInMotion(bool focuser);

// What became of a move under the gate: it ran, the gate stayed taken for the whole wait, or the wait
// ended because stop fired (the host is stopping). Only Ran ran the action.
enum class MoveGateResult { Ran, Busy, Stopped };
// Runs an Alpaca focuser or rotator move under the one-permit move gate.
MoveGateResult RunExclusiveMove(bool focuser, const std::function<void()>& action, std::stop_token stop = {});
// Hands the held permit to the device's motion: it is free again once the device no longer moves
// (IsInMotion) or moveGateReleaseMaxMs have passed; a mover waiting for it looks at once and then every
// moveGatePollMs. No thread is started, so this cannot fail.
void StartMoveGateRelease(bool focuser) noexcept;

}  // namespace astrovane::Fundamentals
