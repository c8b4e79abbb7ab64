#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alpaca/server/AlpacaHost.h"
#include "alpaca/server/AlpacaHostOptions.h"

namespace boost::asio {
class io_context;
}

namespace astrovane::alpaca {

// Where discovery answers: a question is answered only when it came to an address the HTTP server
// listens on, since the asker then connects to the address the reply comes from. A server on 0.0.0.0
// (or on "::", which takes IPv4 as well) answers at every address; one on 127.0.0.1 only there.
class DiscoveryScope {
 public:
  // listening: the host's addresses; announcedPort: the port named when the server listens on it there.
  DiscoveryScope(const std::vector<Program::ListenAddress>& listening, int announcedPort);
  // The port to name to a question that came to this local IPv4 address (network byte order); none when
  // the server does not listen there. The announced port when it is one of those listened on there,
  // else the first address's that takes this one.
  std::optional<int> PortAt(std::uint32_t localAddress) const;

 private:
  struct Entry {
    bool every = false;
    std::uint32_t address = 0;  // network byte order
    int port = 0;
  };
  std::vector<Entry> entries_;
  int announcedPort_ = 0;
};

// Answers Alpaca discovery: the datagram "alpacadiscovery1" to UDP port 32227 gets {"AlpacaPort":n}
// back to its sender, from the address it was sent to. The port is shared with other Alpaca servers on
// the computer. It runs on the host's I/O context (no thread of its own); its failures never stop the
// HTTP server, they are logged as warnings.
class AlpacaDiscoveryService {
 public:
  // discoveryPort: 32227; tests pass a free port of their own.
  AlpacaDiscoveryService(boost::asio::io_context& context, AlpacaHostOptions options,
                         const std::vector<Program::ListenAddress>& listening, int discoveryPort = kAlpacaDiscoveryPort);
  ~AlpacaDiscoveryService();
  AlpacaDiscoveryService(const AlpacaDiscoveryService&) = delete;
  AlpacaDiscoveryService& operator=(const AlpacaDiscoveryService&) = delete;

  // Opens the socket (a failure is logged and leaves discovery off for this run) and from then on
  // answers one datagram after the other whenever the context runs.
  void Start();
  // Closes the socket. Called once no thread runs the context any more (or on the context's thread).
  void Stop();

  // True while the socket is open (tests).
  bool IsListening() const { return listening_.load(); }

  // The datagram, read as ASCII (bytes above 127 as "?") and trimmed, is "alpacadiscovery1" in any case.
  static bool IsDiscoveryRequest(std::string_view datagram);
  // {"AlpacaPort":<port>}
  static std::string BuildResponse(int port);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> listening_{false};
};

}  // namespace astrovane::alpaca
