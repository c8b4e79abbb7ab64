#pragma once
// HTTP load on a server over loopback TCP, for the benches: clients on their own threads, each
// sending one request after another and timing each reply.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/FreePort.h"

namespace astrovane::bench {

using Clock = std::chrono::steady_clock;

// A loopback port that was free a moment ago.
inline int FreePort() { return testing::FreeTcpPort(); }

// A TCP connection to the loopback port with Nagle off; -1 when it cannot connect.
inline int ConnectLoopback(int port) {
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

// An HTTP/1.1 request; a body goes as a form, and closeConnection asks the server to close after the reply.
inline std::string HttpRequest(const std::string& method, const std::string& path, const std::string& body = {},
                               bool closeConnection = false) {
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (closeConnection) request += "Connection: close\r\n";
  if (method != "GET")
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n";
  return request + "\r\n" + body;
}

// Sends one request and reads its whole reply (headers and Content-Length bytes) into buffer; true for
// HTTP 200. A reply without Content-Length fails, as its end cannot be told.
inline bool ExchangeHttp(int fd, const std::string& request, std::string& buffer) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  buffer.clear();
  char chunk[8192];
  for (;;) {
    const auto end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      const auto at = buffer.find("Content-Length: ");
      if (at == std::string::npos || at > end) return false;
      const std::size_t length = std::strtoul(buffer.c_str() + at + 16, nullptr, 10);
      if (buffer.size() >= end + 4 + length) return buffer.compare(9, 3, "200") == 0;
    }
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

// The value below which the given percent of the sorted samples lie (nearest rank, rounded down).
inline double PercentileOfSorted(const std::vector<double>& sorted, std::size_t percent) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

struct LoadOptions {
  int port = 0;
  std::string request;
  int clients = 1;
  Clock::duration duration = std::chrono::seconds(2);
  bool keepAlive = true;             // otherwise a new connection for every request
  bool stopClientOnFailure = false;  // otherwise a client reconnects and goes on
  std::size_t reservePerClient = 100000;
  // A further test of a 200 reply's whole text; none: every 200 counts.
  std::function<bool(const std::string&)> acceptReply;
};

struct LoadFigures {
  double requestsPerSecond = 0;
  double p50Us = 0;
  double p99Us = 0;
  std::size_t requests = 0;
  long failures = 0;
};

// Runs the clients for the duration; a request's time includes connecting when it opens a connection.
inline LoadFigures RunLoad(const LoadOptions& options) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(options.clients));
  std::atomic<long> failures{0};
  std::atomic<bool> go{false};
  const auto start = Clock::now();
  const auto end = start + options.duration;
  std::vector<std::thread> threads;
  for (int c = 0; c < options.clients; ++c) {
    threads.emplace_back([&, c] {
      auto& mine = latencies[static_cast<std::size_t>(c)];
      mine.reserve(options.reservePerClient);
      std::string buffer;
      int fd = -1;
      while (!go.load()) std::this_thread::yield();
      while (Clock::now() < end) {
        const auto t0 = Clock::now();
        if (fd < 0) fd = ConnectLoopback(options.port);
        const bool ok = fd >= 0 && ExchangeHttp(fd, options.request, buffer) &&
                        (!options.acceptReply || options.acceptReply(buffer));
        if (!options.keepAlive || !ok) {
          if (fd >= 0) ::close(fd);
          fd = -1;
        }
        const auto t1 = Clock::now();
        if (ok) {
          mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        } else {
          ++failures;
          if (options.stopClientOnFailure) break;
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
  std::sort(all.begin(), all.end());
  LoadFigures figures;
  figures.failures = failures.load();
  figures.requests = all.size();
  if (all.empty()) return figures;
  figures.requestsPerSecond = static_cast<double>(all.size()) / seconds;
  figures.p50Us = PercentileOfSorted(all, 50);
  figures.p99Us = PercentileOfSorted(all, 99);
  return figures;
}

}  // namespace astrovane::bench
