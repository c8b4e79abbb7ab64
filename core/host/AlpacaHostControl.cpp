/*
 * Runs the Alpaca server on a background thread and lets callers start, stop, restart and query
 * it. A start works out the port, launches a thread that calls the registered runner with a stop
 * token, and keeps it as the current host; a stop requests that token, waits for a limited time
 * and sets a server that is still running aside to be joined later. AlpacaHostLock guards the host
 * state, g_runnerMutex the registered callbacks, and the mutex in HostShared the ended flag. The
 * runner must be registered before a start, which copies the one present at that moment.
 */
#include "core/host/AlpacaHostControl.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/ErrorText.h"
#include "core/FailureLog.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/Numbers.h"

namespace astrovane::Fundamentals {
namespace {

// What the server thread and its owner share; the thread keeps its own reference.
struct HostShared {
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable ended;
  bool hasEnded = false;  // guarded by mutex
};

// One start of the server: the thread that runs it and the shared state.
struct HostRun {
  std::thread thread;
  std::shared_ptr<HostShared> shared;

  bool HasEnded() const {
    std::lock_guard lock(shared->mutex);
    return shared->hasEnded;
  }
  // The predicate makes this return at once when the server has already ended and ignores spurious
  // wake-ups. On a timeout the result is the flag's value at that moment.
  bool WaitEnded(std::chrono::milliseconds limit) const {
    std::unique_lock lock(shared->mutex);
    return shared->ended.wait_for(lock, limit, [&] { return shared->hasEnded; });
  }
  // Destroying a joinable std::thread terminates the program, so the destructor asks for a stop
  // and joins. This can block for as long as the server takes to finish, unless HasEnded was
  // already true.
  ~HostRun() {
    if (thread.joinable()) {
      shared->stop.request_stop();
      thread.join();
    }
  }
};

std::mutex g_runnerMutex;
AlpacaHostRunner g_runner;
AlpacaListeningPortRule g_listeningPort;

// The host state; every field is guarded by AlpacaHostLock.
std::mutex AlpacaHostLock;
std::unique_ptr<HostRun> AlpacaHostTask;
std::vector<std::string> AlpacaHostArguments;
int AlpacaHostPort = kDefaultAlpacaPort;
// Servers that a stop could not wait for; joined once they have ended, or at shut-down.
std::vector<std::unique_ptr<HostRun>> g_stoppingHosts;

// The caller holds AlpacaHostLock. Only runs that have ended are erased, so the joins in their
// destructors are short.
void ReapStoppedHostsLocked() {
  std::erase_if(g_stoppingHosts, [](const std::unique_ptr<HostRun>& run) { return run->HasEnded(); });
}

AlpacaHostRunner Runner() {
  std::lock_guard lock(g_runnerMutex);
  return g_runner;
}

// Where a server started with these arguments and this port listens; the fallback when it could not.
int ListeningPort(const std::vector<std::string>& arguments, std::optional<int> port, int fallback) {
  AlpacaListeningPortRule rule;
  {
    std::lock_guard lock(g_runnerMutex);
    rule = g_listeningPort;
  }
  if (!rule) return fallback;
  return rule(arguments, port).value_or(fallback);
}

bool IsValidPort(int port) { return port >= 1 && port <= 65535; }

}  // namespace

void SetAlpacaHostRunner(AlpacaHostRunner runner, AlpacaListeningPortRule listeningPort) {
  std::lock_guard lock(g_runnerMutex);
  g_runner = std::move(runner);
  g_listeningPort = std::move(listeningPort);
}

AlpacaHostDurations& HostDurations() {
  static AlpacaHostDurations durations;
  return durations;
}

// The port is written in both cases: "11112" gives 11112 and true, while "0", "65536" or
// unreadable text gives the default port and false.
bool TryParseAlpacaPort(const std::string& text, int& port) {
  auto value = num::ParseInt32(text);
  if (value && IsValidPort(*value)) {
    port = *value;
    return true;
  }
  port = kDefaultAlpacaPort;
  return false;
}

bool TryGetSavedAlpacaPort(int& port) { return TryParseAlpacaPort(GetSetting("AlpacaPort"), port); }

int ReadAlpacaPortVariable(const char* name, int defaultPort) {
  const char* text = std::getenv(name);
  if (!text) return defaultPort;
  auto value = num::ParseInt32(text);
  return value ? *value : defaultPort;
}

// A non-empty preferred variable decides alone: if its text is not a number the result is the
// default port, and the second variable is not consulted. An empty one counts as unset.
int AlpacaPortFromEnvironment() {
  const char* preferred = std::getenv(kAlpacaPortVariable);
  if (preferred && *preferred) return ReadAlpacaPortVariable(kAlpacaPortVariable, kDefaultAlpacaPort);
  return ReadAlpacaPortVariable(kMountAlpacaPortVariable, kDefaultAlpacaPort);
}

int GetConfiguredAlpacaPort() {
  int port = kDefaultAlpacaPort;
  if (TryGetSavedAlpacaPort(port)) return port;
  return AlpacaPortFromEnvironment();
}

// The origin of the port is passed on because StartAlpacaHost hands the server an explicit port
// only when it comes from the setting.
void StartAlpacaHostOnConfiguredPort(const std::vector<std::string>& arguments) {
  int port = kDefaultAlpacaPort;
  const bool fromSetting = TryGetSavedAlpacaPort(port);
  if (!fromSetting) port = GetConfiguredAlpacaPort();
  StartAlpacaHost(arguments, port, fromSetting);
}

void OnAlpacaHostFaulted(std::exception_ptr error) {
  if (!error) return;
  WriteLog("Alpaca host failed: " + EscapeForLog(DescribeInnermostError(error)));
}

// The caller holds AlpacaHostLock. Without this step a server that ended by itself would keep its
// slot, and StartAlpacaHost would return without starting a new one.
void CleanUpFinishedAlpacaHost() {
  if (AlpacaHostTask && AlpacaHostTask->HasEnded()) AlpacaHostTask.reset();
}

void StartAlpacaHost(const std::vector<std::string>& arguments, int port, bool portFromSetting) {
  auto filtered = RemoveAlpacaSwitches(arguments);
  // A port passed to the server must be one it can bind; without one the server's own rule decides,
  // and the port shown is the one that rule gives.
  if (portFromSetting && !IsValidPort(port)) port = kDefaultAlpacaPort;

  std::optional<int> passedPort;
  if (portFromSetting) passedPort = port;
  // Worked out before AlpacaHostLock is taken, so the port rule does not run while the host state
  // is locked.
  const int listeningPort = ListeningPort(filtered, passedPort, port);

  std::lock_guard lock(AlpacaHostLock);
  ReapStoppedHostsLocked();
  CleanUpFinishedAlpacaHost();
  // A host that is still running makes the start a no-op: its arguments and port stay as they
  // were. To move to another port, stop it first, as ChangeAlpacaPort does.
  if (AlpacaHostTask) return;
  // This copy must precede the thread's creation, which moves filtered away. The arguments outlive
  // a stop, so a retry or port change can reuse them.
  AlpacaHostArguments = filtered;
  AlpacaHostPort = listeningPort;

  auto run = std::make_unique<HostRun>();
  run->shared = std::make_shared<HostShared>();
  // The thread captures its own reference to the shared state and its own copy of the runner, so a
  // later SetAlpacaHostRunner affects only later starts.
  run->thread = std::thread([shared = run->shared, filtered = std::move(filtered), passedPort, runner = Runner()] {
    try {
      if (!runner) throw std::runtime_error("The Alpaca server is not available in this build.");
      runner(filtered, passedPort, shared->stop.get_token());
    } catch (...) {
      try {
        OnAlpacaHostFaulted(std::current_exception());
        Fundamentals::ClearFailure("Alpaca host fault report");
      } catch (...) {
        Fundamentals::LogFailure("Alpaca host fault report");
      }
    }
    // Reached after a normal return and after a fault alike, so waiters are woken either way.
    std::lock_guard endLock(shared->mutex);
    shared->hasEnded = true;
    shared->ended.notify_all();
  });
  AlpacaHostTask = std::move(run);
}

bool IsAlpacaHostRunning() {
  std::lock_guard lock(AlpacaHostLock);
  return AlpacaHostTask && !AlpacaHostTask->HasEnded();
}

int GetNextAlpacaPort() {
  std::vector<std::string> arguments;
  {
    std::lock_guard lock(AlpacaHostLock);
    arguments = AlpacaHostArguments;
  }
  int saved = kDefaultAlpacaPort;
  if (TryGetSavedAlpacaPort(saved)) return ListeningPort(arguments, saved, saved);
  return ListeningPort(arguments, std::nullopt, AlpacaPortFromEnvironment());
}

// The lock is released before GetNextAlpacaPort, which takes it again; std::mutex is not
// recursive, so a nested call would deadlock.
int GetAlpacaPort() {
  {
    std::lock_guard lock(AlpacaHostLock);
    if (AlpacaHostTask && !AlpacaHostTask->HasEnded()) return AlpacaHostPort;
  }
  return GetNextAlpacaPort();
}

void RetryAlpacaHost() {
  std::vector<std::string> arguments;
  {
    std::lock_guard lock(AlpacaHostLock);
    arguments = AlpacaHostArguments;
  }
  StartAlpacaHostOnConfiguredPort(arguments);
}

void ChangeAlpacaPort(int port) {
  if (!IsValidPort(port)) return;
  SetSetting("AlpacaPort", num::FormatInt(port));
  std::vector<std::string> arguments;
  {
    std::lock_guard lock(AlpacaHostLock);
    arguments = AlpacaHostArguments;
  }
  // The stop has to come first: it empties AlpacaHostTask even when the wait times out, and
  // StartAlpacaHost does nothing while that slot holds a running host.
  StopAlpacaHost();
  StartAlpacaHost(arguments, port, true);
}

// AlpacaHostLock stays held during the wait, so other calls that need the host state block for up
// to stopWaitMs.
void StopAlpacaHost() {
  std::lock_guard lock(AlpacaHostLock);
  if (!AlpacaHostTask) return;
  AlpacaHostTask->shared->stop.request_stop();
  if (AlpacaHostTask->WaitEnded(std::chrono::milliseconds(HostDurations().stopWaitMs.load()))) {
    AlpacaHostTask.reset();  // joins the ended thread
  } else {
    // Cleared all the same; the server finishes on its own and is joined later.
    g_stoppingHosts.push_back(std::move(AlpacaHostTask));
  }
  ReapStoppedHostsLocked();
}

// The list is swapped out under the lock and joined outside it, so other callers are not held up.
// The joins have no time limit, and the current host is not included: StopAlpacaHost must run
// first to cover it.
void WaitForStoppedAlpacaHosts() {
  std::vector<std::unique_ptr<HostRun>> stopping;
  {
    std::lock_guard lock(AlpacaHostLock);
    stopping.swap(g_stoppingHosts);
  }
  stopping.clear();  // each destructor joins its thread
}

}  // namespace astrovane::Fundamentals
