#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace astrovane {

// A flag that several signals set and one waiter clears: lets a relay thread sleep on two semaphores
// and its own period at once.
class Wakeup {
 public:
  void Notify();
  // Waits until notified or until the deadline; clears the flag. True when it was notified.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool notified_ = false;
};

// A counting semaphore with a maximum count. A release beyond the maximum, or after Close, is refused
// (returns false) and changes nothing, so a burst of senders never overflows the count.
class CountingSignal {
 public:
  explicit CountingSignal(int maximumCount = 1000);

  bool Release();
  bool TryAcquire();
  // Takes one count, waiting at most timeout; false when none came (or the signal was closed).
  bool AcquireFor(std::chrono::milliseconds timeout);
  // After Close every Release fails and waiters return.
  void Close();
  bool IsClosed() const;
  int Count() const;
  int MaximumCount() const { return maximum_; }
  // Notified after every successful release (the owner's relay thread waits on it).
  void SetWakeup(std::shared_ptr<Wakeup> wakeup);

 private:
  const int maximum_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  bool closed_ = false;
  std::shared_ptr<Wakeup> wakeup_;
};

}  // namespace astrovane
