// Load on the telescope's routes with the mount relay and a simulated mount behind the server: a GET that
// reads live status from the store (right ascension) and a PUT whose command goes through the mount queue
// and the relay to the simulator and back (CommandBool ":GGF#"). 1 and 16 clients, each on a kept-alive
// connection. Prints requests per second and the 50th and 99th-percentile latency.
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
#include "core/link/Links.h"
#include "core/relay/MountDomeRelay.h"
#include "tests/common/LinkTestSetup.h"
#include "tests/common/TempEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"
#include "tests/simulator/MountDevice.h"

namespace {
using namespace astrovane;
using bench::FreePort;
using bench::HttpRequest;

// Kept-alive clients; a reply counts when it is HTTP 200 with "ErrorNumber":0.
bench::LoadFigures RunLoad(int port, const std::string& request, int clients, std::chrono::milliseconds duration) {
  bench::LoadOptions options;
  options.port = port;
  options.request = request;
  options.clients = clients;
  options.duration = duration;
  options.acceptReply = [](const std::string& reply) { return reply.find("\"ErrorNumber\":0,") != std::string::npos; };
  return bench::RunLoad(options);
}

}  // namespace

int main() {
  testing::SetUpTempEnvironment();
  Fundamentals::OpenStores();
  Fundamentals::ComputeProgramVersion();
  Fundamentals::LinkDurations().identifyFirstPauseMs = 10;
  alpaca::SetAlpacaLogSink([](const alpaca::AlpacaLogEntry&) {});

  sim::DeviceSimulator simulator(std::make_unique<sim::MountDevice>(26));
  const int mountPort = simulator.StartTcp();
  using D = CommunicationDevice;
  testing::UseLoopbackTcp(D::Mount, mountPort);
  if (!Fundamentals::ConnectByUser(D::Mount)) {
    std::fprintf(stderr, "the simulated mount did not connect\n");
    return 1;
  }
  MountDomeRelay relay;
  relay.ReadStartupStatus();
  relay.Start();
  Fundamentals::SetSetting("AstrovaneReady", "1");
  // Let one poll write the live status, then keep the link for the queued commands.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  RelayDurations().idlePollIntervalMs = 1 << 30;

  const int port = FreePort();
  std::stop_source stop;
  alpaca::AlpacaHostSetup setup;
  setup.Devices = alpaca::AlpacaDeviceRegistrations();
  setup.DiscoveryPort = 0;
  std::promise<void> started;
  setup.OnStarted = [&](alpaca::AlpacaApplication&) { started.set_value(); };
  auto run = alpaca::Program::RunAsync({"--urls=http://127.0.0.1:" + std::to_string(port)}, stop.get_token(), setup);
  started.get_future().wait();

  struct Load {
    const char* name;
    std::string request;
  };
  const Load loads[] = {
      {"GET rightascension (store)",
       HttpRequest("GET", "/api/v1/telescope/0/rightascension?ClientID=1&ClientTransactionID=2")},
      {"PUT commandbool (queue+mount)", HttpRequest("PUT", "/api/v1/telescope/0/commandbool", "Command=GGF&Raw=false")},
  };
  std::printf("telescope routes with the mount relay and the simulated mount (loopback TCP), %u cores\n",
              std::thread::hardware_concurrency());
  std::printf("%-32s %8s %14s %12s %12s %9s\n", "request", "clients", "requests/s", "p50 (us)", "p99 (us)",
              "failures");
  for (const auto& load : loads) {
    RunLoad(port, load.request, 2, std::chrono::milliseconds(300));  // warm-up
    for (int clients : {1, 16}) {
      const auto r = RunLoad(port, load.request, clients, std::chrono::milliseconds(2000));
      std::printf("%-32s %8d %14.0f %12.1f %12.1f %9ld\n", load.name, clients, r.requestsPerSecond, r.p50Us, r.p99Us,
                  r.failures);
      std::fflush(stdout);
    }
  }
  stop.request_stop();
  run.get();
  relay.Shutdown();
  Fundamentals::DisconnectByUser(D::Mount);
  return 0;
}
