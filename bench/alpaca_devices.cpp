// Alpaca device requests end to end over HTTP: GETs that read live status from the stores (telescope
// right ascension, focuser position) and a PUT that goes through the focuser queue and relay to the
// simulated unit (focuser halt). Requests per second and latency percentiles at 1 and 16 clients, each
// client on its own keep-alive connection.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "accessories/relay/FocuserRotatorRelay.h"
#include "alpaca/devices/AlpacaDeviceRegistrations.h"
#include "alpaca/server/AlpacaHost.h"
#include "bench/support/LoadGenerator.h"
#include "core/BackgroundTasks.h"
#include "core/ProgramInfo.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "core/link/Transport.h"
#include "tests/common/TempEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"
#include "tests/simulator/FocuserDevice.h"

namespace {
using namespace astrovane;

// Each client on its own kept-alive connection; a client stops at its first failed request.
bench::LoadFigures Measure(int port, int clients, double seconds, const std::string& method, const std::string& path,
                           const std::string& body) {
  bench::LoadOptions options;
  options.port = port;
  options.request = bench::HttpRequest(method, path, body);
  options.clients = clients;
  options.duration = std::chrono::duration_cast<bench::Clock::duration>(std::chrono::duration<double>(seconds));
  options.stopClientOnFailure = true;
  return bench::RunLoad(options);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  astrovane::testing::SetUpTempEnvironment();
  Fundamentals::OpenStores();
  Fundamentals::ComputeProgramVersion();

  // The focuser/rotator unit on a pseudo-terminal, its relay, and the live status a mount relay keeps.
  sim::DeviceSimulator unit(std::make_unique<sim::FocuserDevice>(true));
  const std::string path = unit.StartPty();
  Fundamentals::SetSerialPortSourceForTesting([path] { return std::vector<Fundamentals::SystemSerialPort>{{path, false}}; });
  Fundamentals::SetCommunicationSetting(CommunicationDevice::Focuser, "COMPort", path);
  if (!Fundamentals::ConnectByUser(CommunicationDevice::Focuser)) {
    std::fprintf(stderr, "the simulated focuser did not connect\n");
    return 1;
  }
  Fundamentals::SetSetting("MountRightAscension", "83.63308");
  Fundamentals::SetSetting("AstrovaneReady", "1");
  Fundamentals::SetFocuserSetting("FocuserMaxSteps", "20000");
  auto relay = std::make_unique<accessories::FocuserRotatorRelay>();
  relay->Start();

  const int port = bench::FreePort();
  alpaca::AlpacaHostSetup setup;
  setup.Devices = alpaca::AlpacaDeviceRegistrations();
  setup.DiscoveryPort = 0;
  auto started = std::make_shared<std::promise<void>>();
  setup.OnStarted = [started](alpaca::AlpacaApplication&) { started->set_value(); };
  std::stop_source stop;
  auto run = alpaca::Program::RunAsync({}, port, stop.get_token(), setup);
  started->get_future().wait();

  struct Scenario {
    const char* name;
    const char* method;
    const char* path;
    const char* body;
  };
  const Scenario scenarios[] = {
      {"GET telescope/rightascension", "GET", "/api/v1/telescope/0/rightascension", ""},
      {"GET focuser/position", "GET", "/api/v1/focuser/0/position", ""},
      {"PUT focuser/halt (queue, relay, device)", "PUT", "/api/v1/focuser/0/halt", "ClientID=1&ClientTransactionID=2"},
  };
  std::printf("%-42s %8s %10s %12s %10s %10s %9s\n", "request", "clients", "requests", "requests/s", "p50 ms",
              "p99 ms", "failures");
  for (const auto& s : scenarios)
    for (int clients : {1, 16}) {
      const bench::LoadFigures f = Measure(port, clients, seconds, s.method, s.path, s.body);
      std::printf("%-42s %8d %10zu %12.0f %10.3f %10.3f %9ld\n", s.name, clients, f.requests, f.requestsPerSecond,
                  f.p50Us / 1000, f.p99Us / 1000, f.failures);
    }

  stop.request_stop();
  run.wait();
  relay.reset();
  Fundamentals::DisconnectAll();
  Fundamentals::JoinBackgroundTasks();
  std::error_code ec;
  std::filesystem::remove_all(astrovane::testing::TestRoot(), ec);
  return 0;
}
