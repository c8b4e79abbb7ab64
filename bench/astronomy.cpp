// Time per call of the astronomy the relay and the windows run, and the largest differences from ERFA
// (the same measurements the tests check), printed so the accuracy is visible next to the speed.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "astronomy/Astronomy.h"
#include "tests/astronomy/erfa/ErfaComparison.h"
#include "tests/common/TempEnvironment.h"

namespace F = astrovane::Fundamentals;

namespace {

// Times the astronomy calls on an AstronomyState and afterwards prints how far their results lie
// from ERFA. UpdateLocalSiderealTime loads the inputs for one site and moment into the state, and
// the star, planet, Sun and Moon calls then work on that same state, so it has to run first. Only
// the sidereal time benchmark has this update inside its timed loop. The accuracy table is printed
// even when a command-line filter selects few benchmarks.
F::AstronomyInputs Inputs(double jd) {
  F::AstronomyInputs in;
  in.JulianDate = jd;
  in.SiteLatitude = 48.1;
  in.SiteLongitude = 11.6;
  in.PolarMotionX = 0.12;
  in.PolarMotionY = 0.35;
  in.UT1MinusUTC = -0.05;
  return in;
}

void BM_LocalSiderealTime(benchmark::State& st) {
  F::AstronomyState s;
  double jd = 2460676.5;
  for (auto _ : st) {
    // A new date for every call, so a result kept for an unchanged date could not be reused. The
    // step is 0.0864 seconds, about 2000 times the spacing of doubles near this date (4.7e-10
    // days), so it is not lost in rounding.
    jd += 1e-6;
    benchmark::DoNotOptimize(F::UpdateLocalSiderealTime(s, Inputs(jd)));
  }
}
BENCHMARK(BM_LocalSiderealTime);

void BM_ApparentPlaceOfAStar(benchmark::State& st) {
  F::AstronomyState s;
  F::UpdateLocalSiderealTime(s, Inputs(2460676.5));
  for (auto _ : st) {
    // The divisor turns milliarcseconds into degrees: -546.0 / 3600000 is about -0.000152. Each
    // iteration starts again from these catalogue values, so nothing accumulates in the state, and
    // the next call takes the moved position as its input. Both steps are timed together.
    F::ApplyProperMotion(s, 101.287, -16.716, -546.0 / 3600000.0, -1223.1 / 3600000.0, 2451545.0);
    F::ComputeApparentPlace(s, s.ResultRightAscension, s.ResultDeclination, 379.21);
    benchmark::DoNotOptimize(s.ResultRightAscension);
  }
}
BENCHMARK(BM_ApparentPlaceOfAStar);

void BM_PlanetPosition(benchmark::State& st) {
  F::AstronomyState s;
  F::UpdateLocalSiderealTime(s, Inputs(2460676.5));
  double ra = 0, dec = 0;
  for (auto _ : st) {
    F::GetSolarSystemBodyPosition(s, 4, ra, dec);  // Saturn: the longest series
    benchmark::DoNotOptimize(ra);
  }
}
BENCHMARK(BM_PlanetPosition);

void BM_SunPosition(benchmark::State& st) {
  F::AstronomyState s;
  F::UpdateLocalSiderealTime(s, Inputs(2460676.5));
  double ra = 0, dec = 0;
  for (auto _ : st) {
    F::GetSolarSystemBodyPosition(s, F::BodySun, ra, dec);
    benchmark::DoNotOptimize(ra);
  }
}
BENCHMARK(BM_SunPosition);

void BM_MoonPosition(benchmark::State& st) {
  F::AstronomyState s;
  F::UpdateLocalSiderealTime(s, Inputs(2460676.5));
  double ra = 0, dec = 0;
  for (auto _ : st) {
    F::GetSolarSystemBodyPosition(s, F::BodyMoon, ra, dec);
    benchmark::DoNotOptimize(ra);
  }
}
BENCHMARK(BM_MoonPosition);

void PrintAccuracy() {
  namespace T = astrovane::testing;
  std::printf("\nLargest differences from ERFA, 2000-2050:\n");
  auto print = [](const T::ErfaFigure& f) {
    std::printf("  %-70s %10.4g %s\n", f.what.c_str(), f.largest, f.unit.c_str());
  };
  print(T::CompareSiderealTime(3000));
  print(T::CompareNutationInLongitude(3000));
  print(T::CompareNutationInObliquity(3000));
  print(T::CompareMeanObliquity(3000));
  print(T::CompareApparentPlace(1500));
  print(T::CompareProperMotion("Kapteyn's Star", 77.91898, -45.01841, 6505.08, -5730.39, 255.66, 245.5));
  print(T::CompareProperMotion("Barnard's Star", 269.45208, 4.69339, -798.58, 10328.12, 548.31, -110.6));
  print(T::CompareProperMotion("61 Cyg A", 316.72475, 38.74941, 4164.2, 3249.99, 286.0, -65.7));
  print(T::CompareMoonDeclination(2000));
  print(T::CompareMoonRightAscension(2000));
  print(T::CompareMoonDistance(2000));
  print(T::CompareSun(2000));
  // Bodies 0 to 6, numbered as in GetSolarSystemBodyPosition, where 4 is Saturn.
  for (int body = 0; body < 7; ++body) print(T::ComparePlanetArcseconds(body, 400));
}

}  // namespace

int main(int argc, char** argv) {
  astrovane::testing::SetUpTempEnvironment();
  // Takes the benchmark flags out of argv, and must come before the run for them to have effect.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintAccuracy();
  return 0;
}
