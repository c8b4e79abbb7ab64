#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace astrovane::Fundamentals {

// Runs body on a new thread of the program's background-task set. An exception that leaves body is
// written as an unobserved-task report and goes no further. A body whose thread the system refuses (a
// process limit) is kept, not lost: a thread of the set that comes free runs it next, and every later
// start asks for a thread for it first; the log names what waits (what) once, and again when it runs.
// Once shut-down has begun nothing starts: the body never runs (a kept one is dropped unrun) and the
// result is false.
bool StartBackgroundTask(std::function<void()> body, std::string what = "a background task");

// Asks again for threads for the bodies kept for want of one (cheap when there are none); for a loop
// that ticks anyway, so kept work starts once the system has a thread again even when no task of the
// set comes free.
void RetryKeptBackgroundTasks();
// Bodies kept for want of a thread.
std::size_t KeptBackgroundTasks();
// Tests: the next this many thread starts of the set fail as a process limit makes them fail.
std::atomic<int>& RefusedBackgroundThreadStartsForTesting();

// Runs body and reports anything it throws as an unobserved-task report; for thread bodies of our own.
void RunReported(const std::function<void()>& body);

// Joins every background task started so far (tasks should watch their own stop flags first).
void JoinBackgroundTasks();

// Takes a thread that can no longer be joined where it was made (its owner ended on that very thread):
// the task set joins it once ended has been set, at the latest at shut-down.
void HandOverThread(std::thread thread, std::shared_ptr<std::atomic<bool>> ended);

// ---- Shut-down ----

// True once shut-down has begun; long waits of tasks watch it.
bool ShutdownBegun();
// Waits the duration unless shut-down begins meanwhile; false (at once) when it has begun.
bool PauseUnlessShuttingDown(std::chrono::milliseconds duration);

// Something with threads of its own that shut-down must stop and join (a relay). The step runs on the
// shutting-down thread; while it runs, the registration's destructor waits for it.
class ShutdownRegistration {
 public:
  ShutdownRegistration() = default;
  ShutdownRegistration(std::string name, std::function<void()> stop);
  ~ShutdownRegistration();
  ShutdownRegistration(ShutdownRegistration&&) noexcept = default;
  ShutdownRegistration& operator=(ShutdownRegistration&&) noexcept;
  ShutdownRegistration(const ShutdownRegistration&) = delete;
  ShutdownRegistration& operator=(const ShutdownRegistration&) = delete;
  void Reset();

  struct Entry;

 private:
  std::shared_ptr<Entry> entry_;
};

// Every exit path of the program ends here: no task starts from now on; the registered relays are
// stopped, then the link's grace checks and reconnection loops, then every background task is joined.
// Waits at most limit in all; false (logged) when something was still running then.
bool ShutDownBackgroundWork(std::chrono::milliseconds limit);

// For tests: let tasks start again after a shut-down.
void ResumeAfterShutdownForTesting();

}  // namespace astrovane::Fundamentals
