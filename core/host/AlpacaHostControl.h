#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// The windowed program's control of the Alpaca server: its port, start, stop, restart on another port
// and retry after a failure. The server lies above the core; the program's entry installs the runner
// that reaches it.
namespace astrovane::Fundamentals {

// Runs the Alpaca server once: blocks until the server has stopped after stop was requested, and throws
// when the server cannot run (a taken port, an unusable address). A port is passed only when it came
// from the saved setting; without one the server chooses its port itself by AlpacaPortFromEnvironment.
using AlpacaHostRunner = std::function<void(const std::vector<std::string>& arguments,
                                            std::optional<int> port, std::stop_token stop)>;
// The port the server listens on, and announces, when run with these arguments and this port; none when
// it could not listen. An address override in the arguments or the environment can choose it.
using AlpacaListeningPortRule =
    std::function<std::optional<int>(const std::vector<std::string>& arguments, std::optional<int> port)>;
// Without a rule the port shown is the configured one.
void SetAlpacaHostRunner(AlpacaHostRunner runner, AlpacaListeningPortRule listeningPort = nullptr);

inline constexpr int kDefaultAlpacaPort = 33333;
inline constexpr const char* kAlpacaPortVariable = "VELSANT_ALPACA_PORT";
inline constexpr const char* kMountAlpacaPortVariable = "VELSANT_MOUNT_ALPACA_PORT";

// How long a stop waits for the server to end; tests shorten it.
struct AlpacaHostDurations {
  std::atomic<int> stopWaitMs{2000};
};
AlpacaHostDurations& HostDurations();

// True with the port when the text is an integer (optional blanks and sign) in 1..65535; otherwise
// false with port 33333.
bool TryParseAlpacaPort(const std::string& text, int& port);
// The saved "AlpacaPort" of the mount store, read as TryParseAlpacaPort.
bool TryGetSavedAlpacaPort(int& port);

// The environment variable read as a decimal int32 (blanks and one sign allowed), else the default.
// The value is not limited to TCP ports.
int ReadAlpacaPortVariable(const char* name, int defaultPort);
// The server's own port rule, the one place it is computed: "VELSANT_ALPACA_PORT" when it is set and not
// empty (33333 when it does not read), else "VELSANT_MOUNT_ALPACA_PORT" (33333 when missing or unreadable).
int AlpacaPortFromEnvironment();

// The saved port when valid, else the port the server will choose itself (AlpacaPortFromEnvironment).
int GetConfiguredAlpacaPort();

void StartAlpacaHostOnConfiguredPort(const std::vector<std::string>& arguments);
// Starts the server on a background thread unless one runs already; a failure is logged as
// "Alpaca host failed: " with the error's description.
void StartAlpacaHost(const std::vector<std::string>& arguments, int port, bool portFromSetting);
// A server was started and has not ended.
bool IsAlpacaHostRunning();
// The port the next start listens on with the arguments of the last start: the saved port, else that
// of an address override, else GetConfiguredAlpacaPort.
int GetNextAlpacaPort();
// The port the running server listens on, else GetNextAlpacaPort.
int GetAlpacaPort();
// Starts again with the arguments of the last start; nothing while a server runs.
void RetryAlpacaHost();
// Saves "AlpacaPort" and restarts the server on that port; a port outside 1..65535 changes nothing.
void ChangeAlpacaPort(int port);
// Asks the server to stop and waits for it at most stopWaitMs; the state is cleared either way.
void StopAlpacaHost();
// Shut-down: waits for every server that a stop left still ending, and joins its thread.
void WaitForStoppedAlpacaHosts();

// The internal steps, named as the rest of the program knows them.
void CleanUpFinishedAlpacaHost();
void OnAlpacaHostFaulted(std::exception_ptr error);

}  // namespace astrovane::Fundamentals
