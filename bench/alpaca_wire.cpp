// Writing Alpaca replies: a telescope DeviceState reply and a plain Value reply, nanoseconds each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alpaca/wire/AlpacaJsonContext.h"

using namespace astrovane::alpaca;

namespace {

// Builds each reply once, outside the timed loop, and serializes the same object on every
// iteration, so the figures cover Serialize and its returned string but not the filling of the
// reply. The type info for a value type comes from a device's JSON context: the telescope's for
// the state list and the double, the rotator's for the bool. TelescopeState supplies the list, 13
// entries that mix doubles, booleans, an integer and two UTC times.
AlpacaValueResponse<std::vector<AlpacaStateValue>> TelescopeState() {
  AlpacaValueResponse<std::vector<AlpacaStateValue>> r;
  r.ClientTransactionID = 12;
  r.ServerTransactionID = 123456;
  r.Value = std::vector<AlpacaStateValue>{
      {"Altitude", 45.123456789012},
      {"AtHome", false},
      {"AtPark", false},
      {"Azimuth", 180.98765432101},
      {"Declination", -12.3456789},
      {"IsPulseGuiding", false},
      {"RightAscension", 5.91953},
      {"SideOfPier", std::int32_t{1}},
      {"SiderealTime", 17.123456789},
      {"Slewing", true},
      {"Tracking", true},
      {"UTCDate", AlpacaDateTime::Utc(DateTimeTicks(2025, 3, 14, 21, 7, 45, 1234567))},
      {"TimeStamp", AlpacaDateTime::Utc(DateTimeTicks(2025, 3, 14, 21, 7, 45, 1250000))},
  };
  return r;
}

void BM_TelescopeDeviceStateReply(benchmark::State& state) {
  const auto reply = TelescopeState();
  const auto& info = TelescopeAlpacaJsonContext::ValueResponseTypeInfo<std::vector<AlpacaStateValue>>();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string body = info.Serialize(reply);
    bytes = body.size();
    // Makes the compiler treat the string as used, so it cannot drop the serialization as dead
    // work.
    benchmark::DoNotOptimize(body);
  }
  // The reply does not change between iterations, so the last size stands for all of them. A plain
  // counter is printed as it is, not divided by time or iterations.
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TelescopeDeviceStateReply);

void BM_DoubleValueReply(benchmark::State& state) {
  AlpacaValueResponse<double> reply;
  reply.ClientTransactionID = 12;
  reply.ServerTransactionID = 123456;
  reply.Value = 5.919530123456789;
  const auto& info = TelescopeAlpacaJsonContext::ValueResponseTypeInfo<double>();
  for (auto _ : state) {
    std::string body = info.Serialize(reply);
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_DoubleValueReply);

void BM_BooleanValueReply(benchmark::State& state) {
  AlpacaValueResponse<bool> reply;
  reply.ClientTransactionID = 12;
  reply.ServerTransactionID = 123456;
  reply.Value = true;
  const auto& info = RotatorAlpacaJsonContext::ValueResponseTypeInfo<bool>();
  for (auto _ : state) {
    std::string body = info.Serialize(reply);
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_BooleanValueReply);

}  // namespace

BENCHMARK_MAIN();
