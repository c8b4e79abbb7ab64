#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/link/Links.h"

namespace astrovane::Fundamentals {
namespace {

struct StopState {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> stopped{false};
  // Written once at the stop and never read by the waits that poll it, so it stays readable.
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

// Never destroyed: a thread may still look at it while the process ends.
StopState& State() {
  static StopState* state = new StopState;
  return *state;
}

}  // namespace

void StopConnecting() {
  StopState& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (s.stopped.exchange(true)) return;
  }
  s.changed.notify_all();
  if (s.fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(s.fd, &one, sizeof one);
  }
  // A reconnection loop between two attempts ends now rather than after its pause.
  WakeLinkBackgroundWork();
}

bool ConnectingStopped() { return State().stopped.load(); }

int ConnectingStopFd() { return State().fd; }

bool PauseUnlessConnectingStopped(int ms) {
  StopState& s = State();
  std::unique_lock lock(s.mutex);
  return !s.changed.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [&] { return s.stopped.load(); });
}

void ResumeConnectingForTesting() {
  StopState& s = State();
  std::lock_guard lock(s.mutex);
  s.stopped = false;
  if (s.fd >= 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] auto got = ::read(s.fd, &count, sizeof count);
  }
}

}  // namespace astrovane::Fundamentals
