#pragma once
#include <functional>
#include <string>
#include <vector>

namespace astrovane::Fundamentals {

// What start-up calls beyond its own steps; the program's entry installs them. The earth-orientation
// refresh lives in the core but stays a hook, so tests that run start-up never reach the network.
struct StartupHooks {
  // Runs the Alpaca server alone until it stops; throws when it fails.
  std::function<void(const std::vector<std::string>& arguments)> runAlpacaServerAlone;
  // Takes today's earth-orientation values from the cache or starts their download.
  std::function<void()> refreshIersDataAtStartup;
  // Everything after start-up in the windowed program (Alpaca host, main-window loop, shut-down).
  std::function<int(const std::vector<std::string>& arguments)> runWindowedProgram;
};
void SetStartupHooks(StartupHooks hooks);

// The entry: returns the process exit code. A server alone that cannot run (its port taken) is
// reported like an uncaught error and gives 1.
int Main(const std::vector<std::string>& arguments);

// How long the end of the program waits for relays, link recovery and background tasks.
inline constexpr int kShutdownLimitMs = 10000;
// The last step of every exit path: stops and joins the program's background work (at most
// kShutdownLimitMs) and returns exitCode. Work that does not end in time is logged, and the process
// ends at once with exitCode rather than returning into the destruction of objects still in use.
int FinishProgram(int exitCode);

void InstallExceptionHandlers();
bool IsAlpacaSwitch(const std::string& argument);
bool HasAlpacaSwitch(const std::vector<std::string>& arguments);
std::vector<std::string> RemoveAlpacaSwitches(const std::vector<std::string>& arguments);
void DetachConsole();
void InitializeAtStartup();

// Releases the single-instance lock (shut-down).
void ReleaseSingleInstance();

// The start-up range checks of the general store (step 6); exposed for tests.
void CheckSiteAndEarthOrientationSettings();
// The reset of the live-status keys to their idle values (step 8).
void ResetLiveStatusKeys();

}  // namespace astrovane::Fundamentals
