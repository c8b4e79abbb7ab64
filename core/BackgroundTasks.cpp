#include "core/BackgroundTasks.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Log.h"

namespace astrovane::Fundamentals {
namespace {
struct Task {
  std::thread thread;
  std::atomic<bool> done{false};
};
std::mutex g_tasksMutex;
// Each thread holds its own reference, so dropping an entry never frees what a running body touches.
std::list<std::shared_ptr<Task>> g_tasks;

// Joins and drops tasks that have ended, so a long run does not collect threads.
void ReapFinishedLocked() {
  for (auto it = g_tasks.begin(); it != g_tasks.end();) {
    if ((*it)->done.load() && (*it)->thread.joinable()) {
      (*it)->thread.join();
      it = g_tasks.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace

void RunReported(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    ReportUnhandledException(kUnobservedTaskExceptionSource, std::current_exception(), false);
  }
}

void StartBackgroundTask(std::function<void()> body) {
  std::lock_guard lock(g_tasksMutex);
  ReapFinishedLocked();
  auto task = std::make_shared<Task>();
  g_tasks.push_back(task);
  task->thread = std::thread([task, body = std::move(body)] {
    RunReported(body);
    task->done.store(true);
  });
}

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
    t.join();
  }
}

}  // namespace astrovane::Fundamentals
