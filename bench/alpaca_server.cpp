// Load on GET /management/v1/description: 1, 8 and 64 connections, each either kept alive or opened
// anew for every request. Prints requests per second and the 99th-percentile latency.
#include <chrono>
#include <cstdio>
#include <future>
#include <stop_token>
#include <string>
#include <thread>

#include "alpaca/server/AlpacaHost.h"
#include "alpaca/server/AlpacaLog.h"
#include "bench/support/LoadGenerator.h"

namespace {
using namespace astrovane::bench;

LoadFigures DescriptionLoad(int port, int connections, bool keepAlive, std::chrono::milliseconds duration) {
  LoadOptions options;
  options.port = port;
  options.request = HttpRequest("GET", "/management/v1/description", {}, !keepAlive);
  options.clients = connections;
  options.duration = duration;
  options.keepAlive = keepAlive;
  options.reservePerClient = 200000;
  return RunLoad(options);
}

}  // namespace

int main() {
  namespace alpaca = astrovane::alpaca;
  alpaca::SetAlpacaLogSink([](const alpaca::AlpacaLogEntry&) {});
  const int port = FreePort();
  std::stop_source stop;
  alpaca::AlpacaHostSetup setup;
  setup.DiscoveryPort = 0;
  std::promise<void> started;
  setup.OnStarted = [&](alpaca::AlpacaApplication&) { started.set_value(); };
  auto run = alpaca::Program::RunAsync({"--urls=http://127.0.0.1:" + std::to_string(port)}, stop.get_token(), setup);
  started.get_future().wait();

  std::printf("GET /management/v1/description, %d server worker threads, %u cores\n",
              alpaca::Program::kHttpWorkerThreads, std::thread::hardware_concurrency());
  std::printf("%-12s %-12s %14s %12s %12s %9s\n", "connections", "mode", "requests/s", "p50 (us)", "p99 (us)",
              "failures");
  DescriptionLoad(port, 4, true, std::chrono::milliseconds(300));  // warm-up
  for (bool keepAlive : {true, false}) {
    for (int connections : {1, 8, 64}) {
      auto r = DescriptionLoad(port, connections, keepAlive, std::chrono::milliseconds(2000));
      std::printf("%-12d %-12s %14.0f %12.1f %12.1f %9ld\n", connections, keepAlive ? "keep-alive" : "new-conn",
                  r.requestsPerSecond, r.p50Us, r.p99Us, r.failures);
      std::fflush(stdout);
    }
  }
  stop.request_stop();
  run.get();
  return 0;
}
