// Load on the telescope's routes with the mount relay and a simulated mount behind the server: a GET that
// reads live status from the store (right ascension) and a PUT whose command goes through the mount queue
// and the relay to the simulator and back (CommandBool ":GGF#"). 1 and 16 clients, each on a kept-alive
// connection. Prints requests per second and the 50th and 99th-percentile latency.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "alpaca/devices/AlpacaDeviceRegistrations.h"
#include "alpaca/server/AlpacaHost.h"
#include "alpaca/server/AlpacaLog.h"
#include "core/ProgramInfo.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "core/relay/MountDomeRelay.h"
#include "tests/common/TempEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"
#include "tests/simulator/MountDevice.h"

namespace {
using namespace astrovane;
using Clock = std::chrono::steady_clock;

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends one request and reads its reply; true for HTTP 200 with "ErrorNumber":0.
bool Exchange(int fd, const std::string& request, std::string& buffer) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  buffer.clear();
  char chunk[8192];
  for (;;) {
    auto end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      auto at = buffer.find("Content-Length: ");
      if (at != std::string::npos && at < end) {
        std::size_t length = std::strtoul(buffer.c_str() + at + 16, nullptr, 10);
        if (buffer.size() >= end + 4 + length)
          return buffer.compare(9, 3, "200") == 0 && buffer.find("\"ErrorNumber\":0,") != std::string::npos;
      }
    }
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

struct Result {
  double requestsPerSecond = 0;
  double p50Us = 0;
  double p99Us = 0;
  long failures = 0;
};

Result RunLoad(int port, const std::string& request, int clients, std::chrono::milliseconds duration) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::atomic<long> failures{0};
  std::atomic<bool> go{false};
  const auto start = Clock::now();
  const auto end = start + duration;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      auto& mine = latencies[static_cast<std::size_t>(c)];
      mine.reserve(100000);
      std::string buffer;
      int fd = -1;
      while (!go.load()) std::this_thread::yield();
      while (Clock::now() < end) {
        const auto t0 = Clock::now();
        if (fd < 0) fd = Connect(port);
        const bool ok = fd >= 0 && Exchange(fd, request, buffer);
        if (!ok && fd >= 0) {
          ::close(fd);
          fd = -1;
        }
        const auto t1 = Clock::now();
        if (ok) {
          mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        } else {
          ++failures;
        }
      }
      if (fd >= 0) ::close(fd);
    });
  }
  go.store(true);
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  Result result;
  result.failures = failures.load();
  if (all.empty()) return result;
  std::sort(all.begin(), all.end());
  result.requestsPerSecond = static_cast<double>(all.size()) / seconds;
  result.p50Us = all[all.size() / 2];
  result.p99Us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  return result;
}

std::string PutRequest(const std::string& path, const std::string& form) {
  return "PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
         "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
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
  Fundamentals::SetCommunicationSetting(D::Mount, "Type", "1");
  Fundamentals::SetCommunicationSetting(D::Mount, "EthernetPreset", "2");
  for (const auto& [key, value] : {std::pair{"IPSegment1", "127"}, {"IPSegment2", "0"}, {"IPSegment3", "0"},
                                   {"IPSegment4", "1"}})
    Fundamentals::SetCommunicationSetting(D::Mount, key, value);
  Fundamentals::SetCommunicationSetting(D::Mount, "Socket", std::to_string(mountPort));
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
       "GET /api/v1/telescope/0/rightascension?ClientID=1&ClientTransactionID=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"PUT commandbool (queue+mount)", PutRequest("/api/v1/telescope/0/commandbool", "Command=GGF&Raw=false")},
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
