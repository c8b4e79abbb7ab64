#pragma once
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "alpaca/server/AlpacaApplication.h"
#include "alpaca/server/AlpacaHostOptions.h"

// The Alpaca host: chooses the port and the listening address, sets up one run (adapters, path checks,
// routes, discovery) and serves HTTP until it is told to stop.
namespace astrovane::alpaca {

// What the program gives every run of the host.
struct AlpacaHostSetup {
  // The device adapters and their route groups, mapped in this order after the management routes.
  std::vector<AlpacaDeviceRegistration> Devices;
  // 32227; tests use a free port of their own.
  int DiscoveryPort = kAlpacaDiscoveryPort;
  // Called once every address is bound, before requests are served (tests, the console line).
  std::function<void(AlpacaApplication& application)> OnStarted;
};

namespace Program {

struct ListenAddress {
  std::string Host;  // "0.0.0.0", "127.0.0.1", "::", ...
  int Port = 0;
  std::string Url() const;
};

// "ASPNETCORE_URLS" is set and not empty, or an argument begins with "--urls" or "urls=" (the letters
// in any case).
bool HasUrlOverride(const std::vector<std::string>& arguments);

// Every local IPv4 address at the options' port when no override exists; else the addresses of the
// override ("urls" of the arguments, else "ASPNETCORE_URLS", else http://localhost:5000), each at the
// options' port when a port was passed. Throws std::invalid_argument for an address it cannot serve or
// a port outside 1..65535.
std::vector<ListenAddress> GetListenAddresses(const std::vector<std::string>& arguments, std::optional<int> port,
                                              const AlpacaHostOptions& options);

// The port discovery announces: that of the first IPv4 address, else that of the first address.
int AnnouncedPort(const std::vector<ListenAddress>& addresses);

// The port a run with these arguments and this passed port listens on and announces (the port rule
// applies when none is passed); none when its addresses cannot be served.
std::optional<int> GetListeningPort(const std::vector<std::string>& arguments, std::optional<int> port);

// One run, blocking: returns after stop has fired and everything has shut down; throws the error that
// prevented the run (first of all a taken port).
void Run(const std::vector<std::string>& arguments, std::optional<int> port, std::stop_token stop,
         const AlpacaHostSetup& setup = {});

// The same on a thread of its own; the future carries the run's error.
std::future<void> RunAsync(std::vector<std::string> arguments, std::optional<int> port, std::stop_token stop,
                           AlpacaHostSetup setup = {});
std::future<void> RunAsync(std::vector<std::string> arguments, std::stop_token stop, AlpacaHostSetup setup = {});

}  // namespace Program
}  // namespace astrovane::alpaca
