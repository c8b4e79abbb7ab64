#include "core/ProgramSignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "core/BackgroundTasks.h"

namespace astrovane::Fundamentals {
namespace {

std::atomic<int> g_signalFd{-1};
std::atomic<int> g_lastSignal{0};

// Only async-signal-safe calls: note the signal and wake the watcher.
void OnStopSignal(int number) {
  g_lastSignal.store(number);
  const int fd = g_signalFd.load();
  if (fd >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd, &one, sizeof one);
  }
}

}  // namespace

struct StopOnSignals::Saved {
  struct sigaction interrupt {};
  struct sigaction terminate {};
};

StopOnSignals::StopOnSignals() : saved_(std::make_unique<Saved>()) {
  fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("eventfd failed");
  g_lastSignal.store(0);
  g_signalFd.store(fd_);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &saved_->interrupt);
  ::sigaction(SIGTERM, &action, &saved_->terminate);
  watcher_ = std::thread([this] {
    RunReported([this] {
      pollfd fds{fd_, POLLIN, 0};
      while (!done_.load()) {
        // Sleeps until a signal or its own end (which writes to the same descriptor) wakes it.
        if (::poll(&fds, 1, -1) > 0 && (fds.revents & POLLIN)) {
          std::uint64_t count = 0;
          [[maybe_unused]] auto got = ::read(fd_, &count, sizeof count);
          if (done_.load()) break;
          if (count > 0) {
            lastSignal_.store(g_lastSignal.load());
            source_.request_stop();
          }
        }
      }
    });
  });
}

StopOnSignals::~StopOnSignals() {
  // Ignored while the watcher ends: a signal in these moments must not end the process by default.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, nullptr);
  ::sigaction(SIGTERM, &ignore, nullptr);
  done_.store(true);
  std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
  watcher_.join();
  // After a stop the process is on its way out with its own exit code: a further signal stays harmless
  // until it has exited. (The watcher may end before it saw a signal that came: the note counts.)
  // Without a stop the previous handlers come back.
  if (g_lastSignal.load() == 0 && !source_.stop_requested()) {
    ::sigaction(SIGINT, &saved_->interrupt, nullptr);
    ::sigaction(SIGTERM, &saved_->terminate, nullptr);
  }
  g_signalFd.store(-1);
  ::close(fd_);
}

}  // namespace astrovane::Fundamentals
