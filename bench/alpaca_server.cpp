// Load on GET /management/v1/description: 1, 8 and 64 connections, each either kept alive or opened
// anew for every request. Prints requests per second and the 99th-percentile latency.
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

#include "alpaca/server/AlpacaHost.h"
#include "alpaca/server/AlpacaLog.h"

namespace {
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

// Sends one request and reads its reply (headers and Content-Length bytes); false on failure.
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
        if (buffer.size() >= end + 4 + length) return buffer.compare(9, 3, "200") == 0;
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

Result RunLoad(int port, int connections, bool keepAlive, std::chrono::milliseconds duration) {
  const std::string request = std::string("GET /management/v1/description HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                              (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  std::atomic<long> failures{0};
  std::atomic<bool> go{false};
  const auto start = Clock::now();
  const auto end = start + duration;
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      auto& mine = latencies[static_cast<std::size_t>(c)];
      mine.reserve(200000);
      std::string buffer;
      int fd = -1;
      while (!go.load()) std::this_thread::yield();
      while (Clock::now() < end) {
        const auto t0 = Clock::now();
        if (fd < 0) fd = Connect(port);
        bool ok = fd >= 0 && Exchange(fd, request, buffer);
        if (!keepAlive || !ok) {
          if (fd >= 0) ::close(fd);
          fd = -1;
        }
        const auto t1 = Clock::now();
        if (ok)
          mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        else
          ++failures;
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
  RunLoad(port, 4, true, std::chrono::milliseconds(300));  // warm-up
  for (bool keepAlive : {true, false}) {
    for (int connections : {1, 8, 64}) {
      auto r = RunLoad(port, connections, keepAlive, std::chrono::milliseconds(2000));
      std::printf("%-12d %-12s %14.0f %12.1f %12.1f %9ld\n", connections, keepAlive ? "keep-alive" : "new-conn",
                  r.requestsPerSecond, r.p50Us, r.p99Us, r.failures);
      std::fflush(stdout);
    }
  }
  stop.request_stop();
  run.get();
  return 0;
}
