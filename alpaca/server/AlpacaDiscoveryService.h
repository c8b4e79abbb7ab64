#pragma once
#include <atomic>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "alpaca/server/AlpacaHostOptions.h"

namespace astrovane::alpaca {

// Answers Alpaca discovery: the datagram "alpacadiscovery1" to UDP port 32227 gets {"AlpacaPort":n}
// back to its sender. The port is shared with other Alpaca servers on the computer. Its failures never
// stop the HTTP server; they are logged as warnings.
class AlpacaDiscoveryService {
 public:
  // discoveryPort: 32227; tests pass a free port of their own.
  explicit AlpacaDiscoveryService(AlpacaHostOptions options, int discoveryPort = kAlpacaDiscoveryPort);
  ~AlpacaDiscoveryService();
  AlpacaDiscoveryService(const AlpacaDiscoveryService&) = delete;
  AlpacaDiscoveryService& operator=(const AlpacaDiscoveryService&) = delete;

  // Runs ExecuteAsync on a thread of its own until Stop.
  void Start();
  // Ends the loop and joins its thread.
  void Stop();

  // The loop: opens the socket (a failure is logged and ends the service), then answers one datagram
  // at a time until stop fires.
  void ExecuteAsync(std::stop_token stop);

  // True once the socket is bound and the loop waits for datagrams (tests).
  bool IsListening() const { return listening_.load(); }

  // The datagram, read as ASCII (bytes above 127 as "?") and trimmed, is "alpacadiscovery1" in any case.
  static bool IsDiscoveryRequest(std::string_view datagram);
  // {"AlpacaPort":<port>}
  static std::string BuildResponse(int port);

 private:
  AlpacaHostOptions options_;
  int discoveryPort_;
  std::atomic<bool> listening_{false};
  std::stop_source stop_;
  std::thread thread_;
};

}  // namespace astrovane::alpaca
