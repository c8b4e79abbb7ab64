#pragma once
#include <atomic>
#include <memory>
#include <stop_token>
#include <thread>

namespace astrovane::Fundamentals {

// While it exists, SIGINT and SIGTERM no longer end the process at once: they fire Token(), and the
// program stops in order (the server alone ends its run, the windowed program closes its window).
// One instance at a time. When it ends after a signal came, both signals stay ignored until the process
// has exited (it is ending with its own code by then); otherwise the previous handlers come back.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  std::stop_token Token() const { return source_.get_token(); }
  // The number of the last signal that fired the token; 0 before one came.
  int LastSignal() const { return lastSignal_.load(); }

 private:
  int fd_ = -1;
  std::stop_source source_;
  std::atomic<int> lastSignal_{0};
  std::atomic<bool> done_{false};
  std::thread watcher_;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace astrovane::Fundamentals
