#pragma once
#include <mutex>
#include <utility>

namespace astrovane {

// A value that several threads read and write whole; every access holds the lock, so nothing tears.
template <class T>
class GuardedValue {
 public:
  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace astrovane
