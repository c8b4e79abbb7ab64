// Alpaca device requests end to end over HTTP: GETs that read live status from the stores (telescope
// right ascension, focuser position) and a PUT that goes through the focuser queue and relay to the
// simulated unit (focuser halt). Requests per second and latency percentiles at 1 and 16 clients, each
// client on its own keep-alive connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "accessories/relay/FocuserRotatorRelay.h"
#include "alpaca/devices/AlpacaDeviceRegistrations.h"
#include "alpaca/server/AlpacaHost.h"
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
using Clock = std::chrono::steady_clock;

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// One keep-alive HTTP/1.1 connection; each request waits for its whole reply (Content-Length).
class Connection {
 public:
  explicit Connection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Connection() { ::close(fd_); }

  // True when a 200 reply with a body came back.
  bool Request(const std::string& method, const std::string& path, const std::string& body) {
    if (!ok_) return false;
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (method != "GET")
      request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    buffer_.clear();
    char chunk[4096];
    for (;;) {
      const auto end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const auto lengthAt = buffer_.find("Content-Length: ");
        if (lengthAt == std::string::npos || lengthAt > end) return false;
        const std::size_t length = std::stoul(buffer_.substr(lengthAt + 16));
        if (buffer_.size() >= end + 4 + length) return buffer_.compare(0, 12, "HTTP/1.1 200") == 0;
      }
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string buffer_;
};

struct Figures {
  double perSecond = 0, p50 = 0, p99 = 0;
  std::size_t requests = 0, failures = 0;
};

Figures Measure(int port, int clients, double seconds, const std::string& method, const std::string& path,
                const std::string& body) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::atomic<std::size_t> failures{0};
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      Connection connection(port);
      auto& mine = latencies[static_cast<std::size_t>(c)];
      while (Clock::now() < end) {
        const auto t0 = Clock::now();
        if (!connection.Request(method, path, body)) {
          ++failures;
          return;
        }
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Figures f;
  f.requests = all.size();
  f.failures = failures.load();
  f.perSecond = static_cast<double>(all.size()) / elapsed;
  if (!all.empty()) {
    f.p50 = all[all.size() / 2];
    f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return f;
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

  const int port = FreePort();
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
      const Figures f = Measure(port, clients, seconds, s.method, s.path, s.body);
      std::printf("%-42s %8d %10zu %12.0f %10.3f %10.3f %9zu\n", s.name, clients, f.requests, f.perSecond, f.p50, f.p99,
                  f.failures);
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
