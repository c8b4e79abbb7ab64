/*
 * Implements a bounded semaphore and a flag that lets one thread wait for several semaphores.
 * Release and Close change the state under the lock, then notify the semaphore's own waiters and
 * the attached Wakeup after unlocking, so the two mutexes are not held together.
 */
#include "core/queue/CountingSignal.h"

namespace astrovane {

void Wakeup::Notify() {
  {
    std::lock_guard lock(mutex_);
    notified_ = true;
  }
  cv_.notify_all();
}

bool Wakeup::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // The flag persists, so a Notify that came before the wait ends it at once; several before it
  // count as one.
  cv_.wait_until(lock, deadline, [this] { return notified_; });
  const bool was = notified_;
  notified_ = false;
  return was;
}

CountingSignal::CountingSignal(int maximumCount) : maximum_(maximumCount < 1 ? 1 : maximumCount) {}

bool CountingSignal::Release() {
  std::shared_ptr<Wakeup> wakeup;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || count_ >= maximum_) return false;
    ++count_;
    wakeup = wakeup_;
  }
  cv_.notify_one();
  if (wakeup) wakeup->Notify();
  return true;
}

bool CountingSignal::TryAcquire() {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return false;
  --count_;
  return true;
}

bool CountingSignal::AcquireFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [this] { return count_ > 0 || closed_; })) return false;
  // Reached when Close ended the wait with nothing left. Counts released before Close can still be
  // taken.
  if (count_ == 0) return false;
  --count_;
  return true;
}

void CountingSignal::Close() {
  std::shared_ptr<Wakeup> wakeup;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    wakeup = wakeup_;
  }
  cv_.notify_all();
  if (wakeup) wakeup->Notify();
}

bool CountingSignal::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

int CountingSignal::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void CountingSignal::SetWakeup(std::shared_ptr<Wakeup> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

}  // namespace astrovane
