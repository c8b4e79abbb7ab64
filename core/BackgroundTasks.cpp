#include "core/BackgroundTasks.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <system_error>
#include <mutex>
#include <vector>

#include "core/Log.h"
#include "core/link/Links.h"
#include "platform/Numbers.h"

namespace astrovane::Fundamentals {
namespace {
struct Task {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};
std::mutex g_tasksMutex;
// Each thread holds its own reference, so dropping an entry never frees what a running body touches.
std::list<std::shared_ptr<Task>> g_tasks;

// A body that waits for a thread, oldest first.
struct Kept {
  std::function<void()> body;
  std::string what;
  bool told = false;  // its refusal is in the log
};
std::deque<Kept> g_kept;  // under g_tasksMutex
std::atomic<std::size_t> g_keptCount{0};  // its size, for a look without the lock

// Shut-down state; a change is announced on g_shutdownChanged.
std::mutex g_shutdownMutex;
std::condition_variable g_shutdownChanged;
bool g_shutdownBegun = false;  // guarded by g_shutdownMutex; mirrored in g_shutdownFlag for cheap reads
std::atomic<bool> g_shutdownFlag{false};

// Joins and drops tasks that have ended, so a long run does not collect threads.
void ReapFinishedLocked() {
  for (auto it = g_tasks.begin(); it != g_tasks.end();) {
    if ((*it)->done->load() && (*it)->thread.joinable()) {
      (*it)->thread.join();
      it = g_tasks.erase(it);
    } else {
      ++it;
    }
  }
}

// Joins every task that ends before the deadline; false when one was still running then.
bool JoinTasksUntil(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    std::shared_ptr<Task> next;
    {
      std::lock_guard lock(g_tasksMutex);
      ReapFinishedLocked();
      for (auto it = g_tasks.begin(); it != g_tasks.end();) {
        if (!(*it)->thread.joinable()) {
          it = g_tasks.erase(it);
        } else {
          next = *it;
          break;
        }
      }
    }
    if (!next) return true;
    // Joining blocks without a limit, so wait for the end flag first.
    while (!next->done->load()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace

struct ShutdownRegistration::Entry {
  std::string name;
  std::function<void()> stop;
  // Held while the step runs; the registration's end waits for it. Recursive, because an owner that
  // ends inside its own stop step must not wait for itself.
  std::recursive_mutex running;
  bool removed = false;  // guarded by running
};

namespace {
std::mutex g_registryMutex;
std::list<std::weak_ptr<ShutdownRegistration::Entry>> g_registry;
}  // namespace

void RunReported(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    ReportUnhandledException(kUnobservedTaskExceptionSource, std::current_exception(), false);
  }
}

std::atomic<int>& RefusedBackgroundThreadStartsForTesting() {
  static std::atomic<int> count{0};
  return count;
}

namespace {

// A thread of the set; throws std::system_error when the system refuses one (or a test has it refuse).
template <typename Body>
std::thread NewThread(Body&& body) {
  auto& refused = RefusedBackgroundThreadStartsForTesting();
  for (int left = refused.load(); left > 0;)
    if (refused.compare_exchange_weak(left, left - 1))
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
  return std::thread(std::forward<Body>(body));
}

std::string TakenUpLine(const Kept& kept) { return "A thread came free for " + kept.what + "; it runs now."; }

// The thread of a task: its first body, then, while shut-down has not begun, the bodies that wait for a
// thread, so a thread that comes free serves them without the system being asked for another.
void RunTaskThread(const std::shared_ptr<std::atomic<bool>>& done, Kept first) {
  Kept current = std::move(first);
  for (;;) {
    if (current.told) WriteLog(TakenUpLine(current));
    RunReported(current.body);
    // Whatever the body holds goes now, before the thread looks for more work.
    current = Kept{};
    std::lock_guard lock(g_tasksMutex);
    if (g_kept.empty() || ShutdownBegun()) {
      done->store(true);
      return;
    }
    current = std::move(g_kept.front());
    g_kept.pop_front();
    g_keptCount.store(g_kept.size());
  }
}

// Asks for a thread for each kept body in turn, until the system refuses one. Under g_tasksMutex; the
// log lines to write (after the lock) are added to lines.
void StartKeptLocked(std::vector<std::string>& lines) {
  while (!g_kept.empty()) {
    Kept& next = g_kept.front();
    auto task = std::make_shared<Task>();
    try {
      auto holder = std::make_shared<Kept>(std::move(next));
      try {
        task->thread = NewThread([done = task->done, holder] { RunTaskThread(done, std::move(*holder)); });
      } catch (...) {
        next = std::move(*holder);
        throw;
      }
      g_kept.pop_front();
      g_keptCount.store(g_kept.size());
    } catch (const std::system_error& e) {
      // None of them starts now: each is told once.
      for (Kept& kept : g_kept) {
        if (kept.told) continue;
        kept.told = true;
        lines.push_back("WARNING: No thread could be started for " + kept.what + " (" + e.code().message() +
                        "); it runs once a thread comes free.");
      }
      return;
    }
    g_tasks.push_back(std::move(task));
  }
}

}  // namespace

bool StartBackgroundTask(std::function<void()> body, std::string what) {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(g_tasksMutex);
    if (ShutdownBegun()) return false;
    ReapFinishedLocked();
    g_kept.push_back(Kept{std::move(body), std::move(what)});
    g_keptCount.store(g_kept.size());
    StartKeptLocked(lines);
  }
  for (const auto& line : lines) WriteLog(line);
  return true;
}

void RetryKeptBackgroundTasks() {
  if (g_keptCount.load() == 0) return;
  std::vector<std::string> lines;
  {
    std::lock_guard lock(g_tasksMutex);
    if (ShutdownBegun()) return;
    ReapFinishedLocked();
    StartKeptLocked(lines);
  }
  for (const auto& line : lines) WriteLog(line);
}

std::size_t KeptBackgroundTasks() { return g_keptCount.load(); }

void JoinBackgroundTasks() {
  for (;;) {
    std::thread t;
    {
      std::lock_guard lock(g_tasksMutex);
      ReapFinishedLocked();
      auto it = g_tasks.begin();
      while (it != g_tasks.end() && !(*it)->thread.joinable()) it = g_tasks.erase(it);
      if (it == g_tasks.end()) return;
      t = std::move((*it)->thread);
      g_tasks.erase(it);
    }
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // never happens for a task set's own thread; kept harmless
      continue;
    }
    t.join();
  }
}

void HandOverThread(std::thread thread, std::shared_ptr<std::atomic<bool>> ended) {
  if (!thread.joinable()) return;
  auto task = std::make_shared<Task>();
  task->thread = std::move(thread);
  task->done = std::move(ended);
  std::lock_guard lock(g_tasksMutex);
  g_tasks.push_back(std::move(task));
}

bool ShutdownBegun() { return g_shutdownFlag.load(); }

bool PauseUnlessShuttingDown(std::chrono::milliseconds duration) {
  std::unique_lock lock(g_shutdownMutex);
  return !g_shutdownChanged.wait_for(lock, duration, [] { return g_shutdownBegun; });
}

ShutdownRegistration::ShutdownRegistration(std::string name, std::function<void()> stop)
    : entry_(std::make_shared<Entry>()) {
  entry_->name = std::move(name);
  entry_->stop = std::move(stop);
  std::lock_guard lock(g_registryMutex);
  g_registry.push_back(entry_);
}

ShutdownRegistration::~ShutdownRegistration() { Reset(); }

ShutdownRegistration& ShutdownRegistration::operator=(ShutdownRegistration&& other) noexcept {
  if (this != &other) {
    Reset();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void ShutdownRegistration::Reset() {
  if (!entry_) return;
  {
    std::lock_guard running(entry_->running);
    entry_->removed = true;
  }
  {
    std::lock_guard lock(g_registryMutex);
    g_registry.remove_if([&](const std::weak_ptr<Entry>& w) {
      auto e = w.lock();
      return !e || e == entry_;
    });
  }
  entry_.reset();
}

bool ShutDownBackgroundWork(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::deque<Kept> unrun;
  {
    std::lock_guard tasksLock(g_tasksMutex);
    std::lock_guard lock(g_shutdownMutex);
    g_shutdownBegun = true;
    g_shutdownFlag.store(true);
    unrun.swap(g_kept);
    g_keptCount.store(0);
  }
  g_shutdownChanged.notify_all();
  // What still waited for a thread is not started any more; what the bodies hold goes here.
  unrun.clear();

  // The steps can block (a relay in the middle of an exchange), so they run on a helper thread and
  // this one waits for them at most until the deadline.
  struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::string step;
  };
  auto progress = std::make_shared<Progress>();
  auto setStep = [progress](std::string step) {
    std::lock_guard lock(progress->mutex);
    progress->step = std::move(step);
  };
  const auto steps = [progress, setStep, deadline] {
    RunReported([&] {
      std::vector<std::shared_ptr<ShutdownRegistration::Entry>> entries;
      {
        std::lock_guard lock(g_registryMutex);
        for (auto& w : g_registry)
          if (auto e = w.lock()) entries.push_back(std::move(e));
      }
      for (auto& e : entries) {
        std::lock_guard running(e->running);
        if (e->removed) continue;
        setStep("stopping the " + e->name);
        RunReported(e->stop);
      }
      setStep("stopping the link recovery");
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      StopLinkBackgroundWork(static_cast<int>(std::max<long long>(left.count(), 0)));
      setStep("joining the background tasks");
      if (!JoinTasksUntil(deadline)) return;
      std::lock_guard lock(progress->mutex);
      progress->finished = true;
    });
    std::lock_guard lock(progress->mutex);
    progress->changed.notify_all();
  };
  std::thread helper;
  try {
    helper = NewThread(steps);
  } catch (const std::system_error& e) {
    // No thread to be had: the steps run here, without the limit (they watch the shut-down themselves).
    WriteLog("WARNING: No thread could be started for the shut-down's steps (" + e.code().message() +
             "); they run on the thread that ends the program.");
    steps();
    std::lock_guard lock(progress->mutex);
    return progress->finished;
  }

  std::unique_lock lock(progress->mutex);
  const bool finished = progress->changed.wait_until(lock, deadline, [&] { return progress->finished; });
  const std::string step = progress->step;
  lock.unlock();
  if (finished) {
    helper.join();
    return true;
  }
  // The process ends without the helper; it holds only shared state.
  helper.detach();
  WriteLog("ERROR: Shut-down did not end within " + num::FormatInt(static_cast<std::int64_t>(limit.count())) +
           " ms (" + step + ").");
  return false;
}

void ResumeAfterShutdownForTesting() {
  JoinBackgroundTasks();
  {
    std::lock_guard tasksLock(g_tasksMutex);
    std::lock_guard lock(g_shutdownMutex);
    g_shutdownBegun = false;
    g_shutdownFlag.store(false);
  }
  ResumeLinkBackgroundWork();
}

}  // namespace astrovane::Fundamentals
