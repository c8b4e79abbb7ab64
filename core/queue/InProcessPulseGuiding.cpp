/*
 * Keeps one guide pulse per axis and works out from tick arithmetic whether an axis is still
 * guiding and where it points meanwhile. Start writes provisional end times and releases the
 * signal, TakePending hands each duration over once, and MarkSent puts the end time it is given in
 * place of the provisional one. Both axes share mutex_, so a call sees them in one consistent
 * state. The static functions work on a current holder, which may be absent.
 */
#include "core/queue/InProcessPulseGuiding.h"

#include <cmath>
#include <stdexcept>

namespace astrovane {
namespace {

// Guards only the pointer below. GetCurrent copies it out and lets go, so no holder's own mutex_
// is taken while this lock is held.
std::mutex g_currentLock;
std::shared_ptr<InProcessPulseGuiding> g_current;

// Signed overflow is undefined in C++, so the sum is checked by the builtin and thrown as an error
// instead of wrapping into a wrong time.
std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("pulse-guide time out of range");
  return r;
}

}  // namespace

InProcessPulseGuiding::InProcessPulseGuiding(std::shared_ptr<CountingSignal> signal) : signal_(std::move(signal)) {}

void InProcessPulseGuiding::Reset() {
  std::lock_guard lock(mutex_);
  ra_ = Axis{};
  dec_ = Axis{};
}

// The caller holds mutex_ and passes a non-zero ms. A pulse not yet taken is replaced, not added
// to: 200 ms and then 300 ms leaves 300 pending.
void InProcessPulseGuiding::Record(Axis& axis, std::int32_t ms, double base, double rate, std::int64_t now) {
  // Until the relay has sent the pulse it counts as running for 2 s, estimates for 3 s.
  const std::int64_t twoSeconds = CheckedAdd(now, 2 * kTicksPerSecond);
  const std::int64_t threeSeconds = CheckedAdd(now, 3 * kTicksPerSecond);
  // Both sums are ready before this first write, so an overflow throws with the axis unchanged.
  axis.pending = ms;
  axis.guidingUntil = twoSeconds;
  axis.base = base;
  axis.rate = rate;
  axis.moveStart = now;
  axis.moveEnd = twoSeconds;
  axis.estimateUntil = threeSeconds;
  axis.sign = ms > 0 ? 1 : -1;
}

bool InProcessPulseGuiding::Start(std::int32_t raMs, std::int32_t decMs, double raBase, double decBase,
                                  double raRate, double decRate, std::int64_t nowTicks) {
  if (raMs == 0 && decMs == 0) return false;
  {
    // The inner scope releases the lock before Signal, so the woken thread need not wait for it.
    // An axis with 0 ms keeps its earlier pulse.
    std::lock_guard lock(mutex_);
    if (raMs != 0) Record(ra_, raMs, raBase, raRate, nowTicks);
    if (decMs != 0) Record(dec_, decMs, decBase, decRate, nowTicks);
  }
  Signal();
  return true;
}

bool InProcessPulseGuiding::TakePending(std::int32_t& raMs, std::int32_t& decMs) {
  std::lock_guard lock(mutex_);
  if (ra_.pending == 0 && dec_.pending == 0) {
    raMs = 0;
    decMs = 0;
    return false;
  }
  raMs = ra_.pending;
  decMs = dec_.pending;
  // Only the durations are cleared. The end times stay, so IsGuiding remains true between taking
  // the pulse and MarkSent.
  ra_.pending = 0;
  dec_.pending = 0;
  return true;
}

void InProcessPulseGuiding::MarkSent(bool rightAscension, std::int64_t endTicks) {
  std::lock_guard lock(mutex_);
  Axis& axis = rightAscension ? ra_ : dec_;
  axis.guidingUntil = endTicks;
  // moveStart is 0 when no pulse was recorded since Reset; there is then no base to estimate from,
  // and only guidingUntil changes.
  if (axis.moveStart != 0) {
    axis.moveEnd = endTicks;
    axis.estimateUntil = CheckedAdd(endTicks, kTicksPerSecond);
  }
}

bool InProcessPulseGuiding::IsGuiding(std::int64_t nowTicks) {
  std::lock_guard lock(mutex_);
  return nowTicks < ra_.guidingUntil || nowTicks < dec_.guidingUntil;
}

// For a pulse of -500 ms at 0.004 degrees per second whose end is marked 0.5 s after its start, a
// query at 0.8 s stops at moveEnd: 5,000,000 ticks give -0.002 degrees. From 1.5 s on the result
// is false and degrees stays untouched.
bool InProcessPulseGuiding::Estimate(const Axis& axis, std::int64_t now, double& degrees) {
  if (axis.moveStart == 0 || now >= axis.estimateUntil) return false;
  const std::int64_t t = axis.moveEnd < now ? axis.moveEnd : now;
  std::int64_t elapsed = 0;
  if (__builtin_sub_overflow(t, axis.moveStart, &elapsed)) throw std::overflow_error("pulse-guide time out of range");
  // A time before the start counts as no movement, not as movement backwards.
  if (elapsed < 0) elapsed = 0;
  std::int64_t signedElapsed = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(axis.sign), elapsed, &signedElapsed))
    throw std::overflow_error("pulse-guide time out of range");
  degrees = static_cast<double>(signedElapsed) * axis.rate / static_cast<double>(kTicksPerSecond);
  return true;
}

bool InProcessPulseGuiding::EstimateRightAscension(std::int64_t nowTicks, double& hours) {
  std::lock_guard lock(mutex_);
  double degrees = 0.0;
  if (!Estimate(ra_, nowTicks, degrees)) return false;
  // 15 degrees make one hour. Base 23.9995 h plus 0.015 degrees is 24.0005 h, which wraps to
  // 0.0005 h.
  double h = std::fmod(ra_.base + degrees / 15.0, 24.0);
  if (h < 0) h += 24.0;
  if (h >= 24.0) h = 0.0;  // a tiny negative remainder plus 24 can round up to 24
  hours = h;
  return true;
}

bool InProcessPulseGuiding::EstimateDeclination(std::int64_t nowTicks, double& degrees) {
  std::lock_guard lock(mutex_);
  double moved = 0.0;
  if (!Estimate(dec_, nowTicks, moved)) return false;
  degrees = dec_.base + moved;
  return true;
}

void InProcessPulseGuiding::Signal() {
  if (signal_) signal_->Release();
}

std::shared_ptr<InProcessPulseGuiding> InProcessPulseGuiding::CreateCurrent(std::shared_ptr<CountingSignal> signal) {
  auto holder = std::make_shared<InProcessPulseGuiding>(std::move(signal));
  std::lock_guard lock(g_currentLock);
  g_current = holder;
  return holder;
}

void InProcessPulseGuiding::ClearCurrent(const std::shared_ptr<InProcessPulseGuiding>& holder) {
  std::lock_guard lock(g_currentLock);
  // An owner that closes late must not remove a holder created after its own.
  if (g_current == holder) g_current.reset();
}

std::shared_ptr<InProcessPulseGuiding> InProcessPulseGuiding::GetCurrent() {
  std::lock_guard lock(g_currentLock);
  return g_current;
}

bool InProcessPulseGuiding::TryIsGuiding(std::int64_t nowTicks, bool& guiding) {
  guiding = false;
  // This copy keeps the holder alive should ClearCurrent run during the query.
  auto holder = GetCurrent();
  if (!holder) return false;
  guiding = holder->IsGuiding(nowTicks);
  return true;
}

bool InProcessPulseGuiding::TryGetRightAscension(std::int64_t nowTicks, double& hours) {
  auto holder = GetCurrent();
  return holder && holder->EstimateRightAscension(nowTicks, hours);
}

bool InProcessPulseGuiding::TryGetDeclination(std::int64_t nowTicks, double& degrees) {
  auto holder = GetCurrent();
  return holder && holder->EstimateDeclination(nowTicks, degrees);
}

}  // namespace astrovane
