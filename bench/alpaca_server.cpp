// Load on the HTTP host: GET /management/v1/description and a telescope GET that reads the store
// (rightascension), at 1, 16 and 64 connections, each either kept alive or opened anew for every
// request. Prints requests per second and the 50th and 99th-percentile latency. A reply counts when it
// is HTTP 200 with "ErrorNumber":0.
#include <chrono>
#include <cstdio>
#include <future>
#include <stop_token>
#include <string>
#include <thread>

#include "alpaca/devices/AlpacaDeviceRegistrations.h"
#include "alpaca/server/AlpacaHost.h"
#include "alpaca/server/AlpacaLog.h"
#include "bench/support/LoadGenerator.h"
#include "core/ProgramInfo.h"
#include "core/Settings.h"
#include "tests/common/TempEnvironment.h"

namespace {
using namespace astrovane::bench;

// Starts the Alpaca host inside this process on a loopback port and drives it with the client
// threads of RunLoad, so server and clients share the same cores. main first prepares the stores
// and the program version, waits until the host reports that it has started, measures each path in
// both connection modes, and then ends the host through the stop token. Load turns one path,
// client count and mode into a LoadOptions.
LoadFigures Load(int port, const std::string& path, int connections, bool keepAlive, std::chrono::milliseconds duration) {
  LoadOptions options;
  options.port = port;
  options.request = HttpRequest("GET", path, {}, !keepAlive);
  options.clients = connections;
  options.duration = duration;
  options.keepAlive = keepAlive;
  // Each client reserves this room before its first request, so its list does not grow while
  // requests are timed unless it passes 200000 replies. 64 clients reserve 64 * 200000 * 8 bytes,
  // about 102 MB.
  options.reservePerClient = 200000;
  options.acceptReply = [](const std::string& reply) { return reply.find("\"ErrorNumber\":0,") != std::string::npos; };
  return RunLoad(options);
}

}  // namespace

int main() {
  namespace alpaca = astrovane::alpaca;
  astrovane::testing::SetUpTempEnvironment();
  astrovane::Fundamentals::OpenStores();
  astrovane::Fundamentals::ComputeProgramVersion();
  alpaca::SetAlpacaLogSink([](const alpaca::AlpacaLogEntry&) {});
  const int port = FreePort();
  std::stop_source stop;
  alpaca::AlpacaHostSetup setup;
  setup.Devices = alpaca::AlpacaDeviceRegistrations();
  setup.DiscoveryPort = 0;
  std::promise<void> started;
  setup.OnStarted = [&](alpaca::AlpacaApplication&) { started.set_value(); };
  auto run = alpaca::Program::RunAsync({"--urls=http://127.0.0.1:" + std::to_string(port)}, stop.get_token(), setup);
  // Without this wait the first clients could find no listener and be counted as failures.
  started.get_future().wait();

  const char* paths[] = {"/management/v1/description", "/api/v1/telescope/0/rightascension?ClientID=1&ClientTransactionID=2"};
  std::printf("Alpaca host under load, %u cores\n", std::thread::hardware_concurrency());
  std::printf("%-16s %-12s %-12s %14s %12s %12s %9s\n", "request", "connections", "mode", "requests/s", "p50 (us)",
              "p99 (us)", "failures");
  for (const char* path : paths) {
    // The character after the leading slash tells the paths apart: 'm' in /management, 'a' in
    // /api.
    const bool management = path[1] == 'm';
    Load(port, path, 4, true, std::chrono::milliseconds(300));  // warm-up
    for (bool keepAlive : {true, false}) {
      for (int connections : {1, 16, 64}) {
        auto r = Load(port, path, connections, keepAlive, std::chrono::milliseconds(2000));
        std::printf("%-16s %-12d %-12s %14.0f %12.1f %12.1f %9ld\n", management ? "description" : "rightascension",
                    connections, keepAlive ? "keep-alive" : "new-conn", r.requestsPerSecond, r.p50Us, r.p99Us,
                    r.failures);
        std::fflush(stdout);
      }
    }
  }
  stop.request_stop();
  // Waits for the host to finish while setup, started and stop, which it was given or refers to,
  // still exist.
  run.get();
  return 0;
}
