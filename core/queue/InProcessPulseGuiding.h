#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/queue/CountingSignal.h"

namespace astrovane {

// The guide pulses of the two axes, shared by the Alpaca telescope (records them, asks whether one runs
// and where the mount points meanwhile) and the mount relay (sends them). Times are UTC ticks (100 ns
// since 0001-01-01), right ascension in hours, declination in degrees, rates in degrees per second.
class InProcessPulseGuiding {
 public:
  explicit InProcessPulseGuiding(std::shared_ptr<CountingSignal> signal);

  void Reset();
  // Records one pulse per axis whose duration (signed ms) is not 0; false when both are 0.
  bool Start(std::int32_t raMs, std::int32_t decMs, double raBase, double decBase, double raRate, double decRate,
             std::int64_t nowTicks);
  // For the relay: both pending durations when either is not 0 (and clears them).
  bool TakePending(std::int32_t& raMs, std::int32_t& decMs);
  // The relay records an axis's pulse as soon as it has sent it.
  void MarkSent(bool rightAscension, std::int64_t endTicks);
  bool IsGuiding(std::int64_t nowTicks);
  bool EstimateRightAscension(std::int64_t nowTicks, double& hours);
  bool EstimateDeclination(std::int64_t nowTicks, double& degrees);
  void Signal();

  // The current holder (the Main tab's), reached by the Alpaca telescope.
  static std::shared_ptr<InProcessPulseGuiding> CreateCurrent(std::shared_ptr<CountingSignal> signal);
  static void ClearCurrent(const std::shared_ptr<InProcessPulseGuiding>& holder);
  static std::shared_ptr<InProcessPulseGuiding> GetCurrent();
  static bool TryIsGuiding(std::int64_t nowTicks, bool& guiding);
  static bool TryGetRightAscension(std::int64_t nowTicks, double& hours);
  static bool TryGetDeclination(std::int64_t nowTicks, double& degrees);

  static constexpr std::int64_t kTicksPerSecond = 10000000;

 private:
  struct Axis {
    std::int64_t guidingUntil = 0;
    double base = 0.0;
    double rate = 0.0;
    std::int64_t moveStart = 0;
    std::int64_t moveEnd = 0;
    std::int64_t estimateUntil = 0;
    std::int32_t pending = 0;
    std::int32_t sign = 0;
  };
  static void Record(Axis& axis, std::int32_t ms, double base, double rate, std::int64_t now);
  static bool Estimate(const Axis& axis, std::int64_t now, double& elapsedDegrees);

  std::mutex mutex_;
  std::shared_ptr<CountingSignal> signal_;
  Axis ra_;
  Axis dec_;
};

}  // namespace astrovane
