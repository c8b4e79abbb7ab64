// Settings store costs: a read of an unchanged store (one stat, no file read) and a confirmed write.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/Settings.h"
#include "tests/common/TempEnvironment.h"

namespace {
using namespace astrovane;

void BM_GetUnchanged(benchmark::State& state) {
  Fundamentals::SetSetting("MountTracking", "1");
  for (auto _ : state) benchmark::DoNotOptimize(Fundamentals::GetSetting("MountTracking"));
}
BENCHMARK(BM_GetUnchanged)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SetConfirmed(benchmark::State& state) {
  // A store of a realistic size: a few hundred keys.
  for (int i = 0; i < 200; ++i) Fundamentals::SetSetting("Key" + std::to_string(i), std::to_string(i));
  int n = 0;
  for (auto _ : state) Fundamentals::SetSetting("MountRightAscension", std::to_string(n++));
}
BENCHMARK(BM_SetConfirmed)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  astrovane::testing::SetUpTempEnvironment();
  Fundamentals::OpenStores();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(astrovane::testing::TestRoot(), ec);
  return 0;
}
