/*
 * Gives the wall clock in ticks and Julian milliseconds and a steady clock for intervals, each
 * from the system unless a replacement function is set. A reader copies the shared pointer under
 * the mutex and calls the function after unlocking.
 */
#include "platform/Clock.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace astrovane {
namespace {
std::mutex g_sourceMutex;
std::shared_ptr<const std::function<std::int64_t()>> g_source;

std::int64_t SystemTicks() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // A tick is 100 ns, so 1 ms adds 10,000.
  return kTicksAtUnixEpoch + ns / 100;
}
}  // namespace

std::int64_t CurrentUtcTicks() {
  std::shared_ptr<const std::function<std::int64_t()>> src;
  {
    std::lock_guard lock(g_sourceMutex);
    src = g_source;
  }
  // The copied pointer keeps the function alive if another thread replaces it meanwhile, and
  // running it unlocked lets it call the setter without deadlock.
  return src ? (*src)() : SystemTicks();
}

std::int64_t CurrentJulianMilliseconds() { return TicksToJulianMilliseconds(CurrentUtcTicks()); }

namespace {
std::mutex g_steadyMutex;
std::shared_ptr<const std::function<std::int64_t()>> g_steadySource;
}  // namespace

std::int64_t SteadyMilliseconds() {
  std::shared_ptr<const std::function<std::int64_t()>> src;
  {
    std::lock_guard lock(g_steadyMutex);
    src = g_steadySource;
  }
  if (src) return (*src)();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace platform {
void SetUtcTicksSourceForTesting(std::function<std::int64_t()> source) {
  std::lock_guard lock(g_sourceMutex);
  // An empty function is stored as a null pointer, which CurrentUtcTicks takes as the system
  // clock.
  g_source = source ? std::make_shared<const std::function<std::int64_t()>>(std::move(source)) : nullptr;
}
void SetSteadyMillisecondsSourceForTesting(std::function<std::int64_t()> source) {
  std::lock_guard lock(g_steadyMutex);
  g_steadySource = source ? std::make_shared<const std::function<std::int64_t()>>(std::move(source)) : nullptr;
}
}  // namespace platform

}  // namespace astrovane
