#pragma once
#include <string>

namespace astrovane::platform {

// A per-user single-instance lock: an exclusive flock on "<name>.lock" in the private runtime folder.
// The kernel drops it when the process ends, so a crashed instance never blocks the next one.
class SingleInstanceLock {
 public:
  SingleInstanceLock() = default;
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // True when this process now holds the lock; false when another process holds it. A folder that
  // cannot be used also gives true (there is nothing another instance could hold either).
  bool TryAcquire(const std::string& name);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace astrovane::platform
