// Settings store costs: a read of an unchanged store (one stat, no file read), confirmed writes of a setting,
// of live status and of an unchanged value; and
// the figures of changes that cannot be written at once: lost updates of a shared count, how soon a kept
// change reaches the file once the lock or the space is back, and what a read-only folder adds to a write.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/ProfileSettingsStore.h"
#include "core/Settings.h"
#include "tests/common/TempEnvironment.h"

namespace {
using namespace astrovane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string FileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_GetUnchanged(benchmark::State& state) {
  Fundamentals::SetSetting("MountTracking", "1");
  for (auto _ : state) benchmark::DoNotOptimize(Fundamentals::GetSetting("MountTracking"));
}
BENCHMARK(BM_GetUnchanged)->Repetitions(5)->ReportAggregatesOnly(true);

// A confirmed write of a setting (written and synced before it returns) and of live status (kept in memory
// and written with the store's next rewrite), in a store of a realistic size: a few hundred keys.
void FillStore() {
  for (int i = 0; i < 200; ++i) Fundamentals::SetSetting("Key" + std::to_string(i), std::to_string(i));
}

void BM_SetConfirmedSetting(benchmark::State& state) {
  FillStore();
  int n = 0;
  for (auto _ : state) Fundamentals::SetSetting("FormTestX", std::to_string(n++));
}
BENCHMARK(BM_SetConfirmedSetting)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SetConfirmedStatus(benchmark::State& state) {
  FillStore();
  int n = 0;
  for (auto _ : state) Fundamentals::SetSetting("MountRightAscension", std::to_string(n++));
}
BENCHMARK(BM_SetConfirmedStatus)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A write of the value the store holds: one look at the file's stamp.
void BM_SetUnchanged(benchmark::State& state) {
  FillStore();
  Fundamentals::SetSetting("FormTestY", "1");
  for (auto _ : state) Fundamentals::SetSetting("FormTestY", "1");
}
BENCHMARK(BM_SetUnchanged)->Repetitions(5)->ReportAggregatesOnly(true);

void AddOne(ProfileSettingsStore& store) {
  store.Update([](ProfileSettingsStore::Editor& values) {
    values.Set("ASCOMConnections", Fundamentals::NextConnectionCount(values.Get("ASCOMConnections"), true));
  });
}

// 1000 additions from four threads on two instances that meet only at the lock file, as two processes.
void ReportLostUpdates() {
  const fs::path folder = testing::MakeTempFolder("count");
  auto& a = ProfileSettingsStore::Open(folder.string(), "P");
  auto& b = ProfileSettingsStore::Open(folder.string() + "/", "P");
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i) AddOne(t % 2 ? a : b);
    });
  for (auto& t : threads) t.join();
  while (a.HasPendingChanges() || b.HasPendingChanges()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double ms = MsSince(start);
  auto& fresh = ProfileSettingsStore::Open(folder.string() + "//", "P");
  const int count = std::stoi("0" + fresh.Get("ASCOMConnections"));
  std::printf("shared count: 1000 concurrent additions give %d (lost %d) in %.0f ms\n", count, 1000 - count, ms);
}

// A tmpfs on the folder when this process may mount one.
bool MountSmall(const fs::path& folder) {
  return ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// From the moment the cause is gone to the kept value in the file, at the program's retry interval.
void ReportPendingLatency() {
  std::vector<double> lock, space;
  for (int round = 0; round < 5; ++round) {
    const fs::path folder = testing::MakeTempFolder("late");
    auto& store = ProfileSettingsStore::Open(folder.string(), "P");
    store.Set("A", "0");
    const int fd = ::open((folder / "P.json.lock").c_str(), O_RDWR);
    ::flock(fd, LOCK_EX);
    store.Set("A", "1");
    // Freed at a moment unrelated to the retry's phase.
    std::this_thread::sleep_for(std::chrono::milliseconds(137 * round));
    ::close(fd);
    const auto freed = Clock::now();
    while (FileText(folder / "P.json").find("\"1\"") == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.push_back(MsSince(freed));
  }
  for (int round = 0; round < 5; ++round) {
    const fs::path folder = testing::MakeTempFolder("space");
    if (!MountSmall(folder)) break;
    auto& store = ProfileSettingsStore::Open(folder.string(), "P");
    store.Set("A", "0");
    {
      std::ofstream filler(folder / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
      }
    }
    store.Set("A", "1");
    std::this_thread::sleep_for(std::chrono::milliseconds(137 * round));
    fs::remove(folder / "filler");
    const auto freed = Clock::now();
    while (FileText(folder / "P.json").find("\"1\"") == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    space.push_back(MsSince(freed));
    ::umount2(folder.c_str(), MNT_DETACH);
  }
  auto show = [](const char* what, std::vector<double> v) {
    if (v.empty()) {
      std::printf("kept change after %s: not measured (no tmpfs)\n", what);
      return;
    }
    std::sort(v.begin(), v.end());
    std::printf("kept change in the file after %s: median %.0f ms, worst %.0f ms of %zu\n", what, v[v.size() / 2],
                v.back(), v.size());
  };
  show("the lock is freed", lock);
  show("space returns", space);
}

// What a write costs on a writable folder and on a read-only one (a read-only tmpfs when possible).
void ReportReadOnlyCost() {
  auto median = [](ProfileSettingsStore& store) {
    std::vector<double> v;
    for (int i = 0; i < 50; ++i) {
      const auto start = Clock::now();
      store.Set("MountRightAscension", std::to_string(i));
      v.push_back(MsSince(start));
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const fs::path writable = testing::MakeTempFolder("rw");
  auto& normal = ProfileSettingsStore::Open(writable.string(), "P");
  const double normalMs = median(normal);
  const fs::path folder = testing::MakeTempFolder("ro");
  const bool mounted = MountSmall(folder);
  auto& store = ProfileSettingsStore::Open(folder.string(), "P");
  store.Set("A", "0");
  if (mounted) {
    ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k");
  } else {
    ProfileSettingsStore::SetFileFaultForTesting(
        [](ProfileSettingsStore::FileStep step) { return step == ProfileSettingsStore::FileStep::OpenLock ? EROFS : 0; });
  }
  const double readOnlyMs = median(store);
  std::printf("write: %.3f ms on a writable folder, %.3f ms on a read-only %s\n", normalMs, readOnlyMs,
              mounted ? "tmpfs" : "folder (test hook)");
  ProfileSettingsStore::SetFileFaultForTesting({});
  if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
}

}  // namespace

int main(int argc, char** argv) {
  astrovane::testing::SetUpTempEnvironment();
  Fundamentals::OpenStores();
  ReportLostUpdates();
  ReportPendingLatency();
  ReportReadOnlyCost();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ProfileSettingsStore::WritePendingAtShutdown();
  std::error_code ec;
  std::filesystem::remove_all(astrovane::testing::TestRoot(), ec);
  return 0;
}
