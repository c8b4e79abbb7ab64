#include "core/Startup.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <locale>
#include <mutex>

#include "core/BackgroundTasks.h"
#include "core/LiveStatusKeys.h"
#include "core/Log.h"
#include "core/ProfileSettingsStore.h"
#include "core/ProgramInfo.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/AsciiText.h"
#include "platform/Numbers.h"
#include "platform/SingleInstance.h"

namespace astrovane::Fundamentals {
namespace {

std::mutex g_hooksMutex;
StartupHooks g_hooks;

platform::SingleInstanceLock& InstanceLock() {
  static platform::SingleInstanceLock lock;
  return lock;
}

StartupHooks Hooks() {
  std::lock_guard lock(g_hooksMutex);
  return g_hooks;
}

[[noreturn]] void OnTerminate() {
  ReportUnhandledException(kUnhandledExceptionSource, std::current_exception(), true);
  std::abort();
}

using platform::EqualsIgnoreAsciiCase;

// A range-checked general-store setting; a failure is written back as "0".
struct RangeCheck {
  const char* key;
  bool integer;
  double limit;   // absolute limit (decimals) or lowest value (integer)
  bool atMost;    // decimals: fails unless |v| <= limit (as opposed to |v| > limit)
  std::atomic<double>* target;
};

}  // namespace

void SetStartupHooks(StartupHooks hooks) {
  std::lock_guard lock(g_hooksMutex);
  g_hooks = std::move(hooks);
}

void InstallExceptionHandlers() { std::set_terminate(OnTerminate); }

bool IsAlpacaSwitch(const std::string& argument) {
  return EqualsIgnoreAsciiCase(argument, "--alpaca") || EqualsIgnoreAsciiCase(argument, "/alpaca") ||
         EqualsIgnoreAsciiCase(argument, "alpaca");
}

bool HasAlpacaSwitch(const std::vector<std::string>& arguments) {
  for (const auto& a : arguments)
    if (IsAlpacaSwitch(a)) return true;
  return false;
}

std::vector<std::string> RemoveAlpacaSwitches(const std::vector<std::string>& arguments) {
  std::vector<std::string> out;
  for (const auto& a : arguments)
    if (!IsAlpacaSwitch(a)) out.push_back(a);
  return out;
}

// A console belongs to the terminal on Linux; there is nothing to release.
void DetachConsole() {}

void CheckSiteAndEarthOrientationSettings() {
  const RangeCheck checks[] = {
      {"Elevation", true, -450, false, nullptr},
      {"Latitude", false, 90, false, nullptr},
      {"Longitude", false, 180, false, nullptr},
      {"UT1MinusUTC", false, 1, true, &UT1MinusUTC},
      {"PolarMotionX", false, 5, false, &PolarMotionX},
      {"PolarMotionY", false, 5, false, &PolarMotionY},
  };
  for (const auto& c : checks) {
    const std::string text = GetSetting(true, c.key);
    bool ok = false;
    double value = 0;
    if (c.integer) {
      auto v = num::ParseInt32(text);
      ok = v && *v >= c.limit;
    } else if (auto v = num::ParseFiniteDouble(text)) {  // NaN and infinity fail every range
      value = *v;
      ok = c.atMost ? std::fabs(value) <= c.limit : !(std::fabs(value) > c.limit);
    }
    if (c.target) c.target->store(ok ? value : 0.0);
    if (!ok) SetSetting(true, c.key, "0");
  }
}

void ResetLiveStatusKeys() {
  for (const auto& k : MountLiveStatusKeys()) SetSetting(false, k.key, k.idleValue);
  for (const char* key : {"OTAPrimaryDiameter", "OTAPrimaryFocalLength"}) {
    auto v = num::ParseFiniteDouble(GetSetting(false, key));
    if (!v || *v < 0) SetSetting(false, key, "0");
  }
  for (const auto& k : DomeLiveStatusKeys()) SetSetting(false, k.key, k.idleValue);
  for (const auto& k : FocuserLiveStatusKeys()) SetFocuserSetting(k.key, k.idleValue);
  FilterCount.store(0);
  for (const auto& k : FilterWheelLiveStatusKeys()) SetFilterWheelSetting(k.key, k.idleValue);
  SetFilterWheelSetting("MaxFilterWheelPosition", num::FormatInt(FilterCount.load()));
}

void InitializeAtStartup() {
  // 1. Single instance, per user.
  if (!InstanceLock().TryAcquire("VelsantAstrovaneMutex")) {
    ExitRequested.store(true);
    return;
  }
  // 2. The four stores.
  OpenStores();
  // 3. Version.
  ComputeProgramVersion();
  // 4. Log.
  FixLogFilePathAtStartup();
  WriteLog("Velsant Astrovane Nex " + ProgramVersionText());
  // 5. Language.
  auto lang = num::ParseInt32(GetSetting(true, "Language"));
  LanguageIndex.store(lang && *lang >= 0 && *lang <= 1 ? *lang : 0);
  // 6. Range checks.
  CheckSiteAndEarthOrientationSettings();
  // 7. Earth orientation, in the background.
  if (auto refresh = Hooks().refreshIersDataAtStartup) refresh();
  // 8. Live status.
  ResetLiveStatusKeys();
  // 9.
  ColorScheme.store(true);
}

void ReleaseSingleInstance() { InstanceLock().Release(); }

int FinishProgram(int exitCode) {
  const bool stopped = ShutDownBackgroundWork(std::chrono::milliseconds(kShutdownLimitMs));
  // Settings that could not be written so far get their last chance once nothing writes any more.
  ProfileSettingsStore::WritePendingAtShutdown();
  if (stopped) return exitCode;
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

int Main(const std::vector<std::string>& arguments) {
  InstallExceptionHandlers();
  // The UI toolkit's drawing and shaping libraries are system libraries here: nothing to extract.
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());

  const StartupHooks hooks = Hooks();
  if (HasAlpacaSwitch(arguments)) {
    if (!hooks.runAlpacaServerAlone) {
      WriteLog("ERROR: The Alpaca server is not available in this build.");
      std::fprintf(stderr, "The Alpaca server is not available in this build.\n");
      return 1;
    }
    try {
      hooks.runAlpacaServerAlone(RemoveAlpacaSwitches(arguments));
    } catch (...) {
      // The report an uncaught error would write; the process then ends with 1 instead of an abort.
      ReportUnhandledException(kUnhandledExceptionSource, std::current_exception(), true);
      return 1;
    }
    return 0;
  }
  DetachConsole();
  InitializeAtStartup();
  if (ExitRequested.load()) return 0;
  if (!hooks.runWindowedProgram) {
    WriteLog("ERROR: The main window is not available in this build.");
    std::fprintf(stderr, "The main window is not available in this build; start with --alpaca.\n");
    ReleaseSingleInstance();
    return 1;
  }
  int rc = hooks.runWindowedProgram(arguments);
  ReleaseSingleInstance();
  return rc;
}

}  // namespace astrovane::Fundamentals
