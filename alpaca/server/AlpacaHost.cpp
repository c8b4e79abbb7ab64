/*
 * Turns the command line, the environment and a passed port into the addresses to bind, then runs
 * the HTTP server and discovery on them until a stop token fires. The override test decides
 * whether any address is parsed; without an override one wildcard address at the options' port is
 * used. Run settles and checks the addresses before it builds anything, binds them before
 * discovery starts, and then blocks its thread until the stop. Shutdown has a fixed order: server,
 * discovery, then the application's services.
 */
#include "alpaca/server/AlpacaHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "alpaca/server/AlpacaDiscoveryService.h"
#include "alpaca/server/AlpacaHttpServer.h"
#include "alpaca/server/AlpacaLog.h"
#include "alpaca/server/AlpacaManagement.h"
#include "alpaca/server/AlpacaPathChecks.h"
#include "alpaca/server/AlpacaRequest.h"
#include "core/Log.h"
#include "platform/AsciiText.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca::Program {
namespace {

constexpr const char* kHostLogCategory = "ASCOM.Velsant.Alpaca.Host";
constexpr const char* kUrlsVariable = "ASPNETCORE_URLS";
constexpr const char* kDefaultOverrideUrl = "http://localhost:5000";

using platform::EqualsIgnoreAsciiCase;
using platform::StartsWithIgnoreAsciiCase;

// The result is a view into the caller's text, which must outlive it; blank-only input gives an
// empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of the "urls" setting given on the command line, read as the web host reads its command
// line: "--key=value", "--key value", "/key=value", "/key value" or "key=value".
std::optional<std::string> UrlsFromArguments(const std::vector<std::string>& arguments) {
  // Stays empty when no such setting is found, whereas "--urls=" counts as found and returns an
  // empty string.
  std::optional<std::string> urls;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view arg = arguments[i];
    bool prefixed = false;
    if (arg.starts_with("--")) {
      arg.remove_prefix(2);
      prefixed = true;
    } else if (arg.starts_with("/")) {
      arg.remove_prefix(1);
      prefixed = true;
    }
    auto eq = arg.find('=');
    std::string_view key;
    std::string value;
    if (eq != std::string_view::npos) {
      key = arg.substr(0, eq);
      value = std::string(arg.substr(eq + 1));
    } else if (prefixed && i + 1 < arguments.size()) {
      key = arg;
      // The next argument is consumed as the value whatever it looks like, so it is not examined
      // as a key of its own.
      value = arguments[++i];
    } else {
      continue;
    }
    // A later setting replaces an earlier one.
    if (EqualsIgnoreAsciiCase(key, "urls")) urls = value;
  }
  return urls;
}

ListenAddress ParseUrl(std::string_view url) {
  const std::string text(url);
  if (!StartsWithIgnoreAsciiCase(url, "http://")) {
    throw std::invalid_argument("The Alpaca host serves plain HTTP only; cannot listen on '" +
                                Fundamentals::EscapeForLog(text) + "'.");
  }
  url.remove_prefix(7);
  url = url.substr(0, url.find('/'));
  std::string_view host;
  std::string_view portText;
  // Brackets are handled before the search for a port colon, because an IPv6 literal has colons of
  // its own.
  if (url.starts_with("[")) {
    auto close = url.find(']');
    if (close == std::string_view::npos)
      throw std::invalid_argument("Invalid listening address '" + Fundamentals::EscapeForLog(text) + "'.");
    host = url.substr(1, close - 1);
    std::string_view rest = url.substr(close + 1);
    if (rest.starts_with(":")) portText = rest.substr(1);
    else if (!rest.empty())
      throw std::invalid_argument("Invalid listening address '" + Fundamentals::EscapeForLog(text) + "'.");
  } else {
    // Without a colon, npos makes substr keep the whole text as the host, and portText stays
    // empty.
    auto colon = url.rfind(':');
    host = url.substr(0, colon);
    if (colon != std::string_view::npos) portText = url.substr(colon + 1);
  }
  ListenAddress address;
  const std::string hostText(host);
  in6_addr v6{};
  in_addr v4{};
  // The server's Listen accepts address literals only, so wildcards and names are mapped to one
  // here.
  if (host == "*" || host == "+" || host.empty()) {
    address.Host = "0.0.0.0";
  } else if (EqualsIgnoreAsciiCase(host, "localhost")) {
    address.Host = "127.0.0.1";
  } else if (host.find(':') != std::string_view::npos || host.find_first_not_of("0123456789.") == std::string_view::npos) {
    // An address literal must be one.
    if (::inet_pton(AF_INET6, hostText.c_str(), &v6) != 1 && ::inet_pton(AF_INET, hostText.c_str(), &v4) != 1)
      throw std::invalid_argument("Invalid listening address '" + Fundamentals::EscapeForLog(text) + "'.");
    address.Host = hostText;
  } else {
    address.Host = "0.0.0.0";  // another host name: every local address, as the web host does
  }
  if (portText.empty()) {
    address.Port = 80;
  } else {
    // The digit test refuses a sign such as "+80" whatever the parser accepts; the range is left
    // to CheckPort.
    auto port = num::ParseInt32(portText);
    if (!port || portText.find_first_not_of("0123456789") != std::string_view::npos)
      throw std::invalid_argument("Invalid listening address '" + Fundamentals::EscapeForLog(text) + "'.");
    address.Port = *port;
  }
  return address;
}

void CheckPort(int port) {
  if (port < 1 || port > 65535)
    throw std::invalid_argument("The Alpaca port " + std::to_string(port) + " lies outside 1..65535.");
}

}  // namespace

std::string ListenAddress::Url() const {
  const bool v6 = Host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
}

bool HasUrlOverride(const std::vector<std::string>& arguments) {
  const char* urls = std::getenv(kUrlsVariable);
  if (urls && *urls) return true;
  for (const auto& arg : arguments) {
    // The letters in any case; the hyphens and the equals sign exactly.
    if (arg.size() >= 6 && arg[0] == '-' && arg[1] == '-' && StartsWithIgnoreAsciiCase(std::string_view(arg).substr(2), "urls"))
      return true;
    // The size test comes first so that index 4 is in range.
    if (arg.size() >= 5 && StartsWithIgnoreAsciiCase(arg, "urls") && arg[4] == '=') return true;
  }
  return false;
}

std::vector<ListenAddress> GetListenAddresses(const std::vector<std::string>& arguments, std::optional<int> port,
                                              const AlpacaHostOptions& options) {
  std::vector<ListenAddress> addresses;
  if (!HasUrlOverride(arguments)) {
    addresses.push_back({"0.0.0.0", options.Port});
  } else {
    std::string urls;
    // A final "--urls" with nothing after it counts as an override but yields no value, so the
    // choice falls to the variable and then to the default.
    if (auto fromArguments = UrlsFromArguments(arguments)) {
      urls = *fromArguments;
    } else if (const char* fromEnvironment = std::getenv(kUrlsVariable); fromEnvironment && *fromEnvironment) {
      urls = fromEnvironment;
    } else {
      urls = kDefaultOverrideUrl;
    }
    std::string_view rest = urls;
    while (!rest.empty()) {
      auto semi = rest.find(';');
      std::string_view url = Trim(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      if (!url.empty()) addresses.push_back(ParseUrl(url));
    }
    if (addresses.empty()) throw std::invalid_argument("No listening address was given.");
    if (port) {
      // A passed port decides the port, but the hosts the user restricted the server to stay; two
      // addresses that become one are bound once.
      std::vector<ListenAddress> onPort;
      for (auto address : addresses) {
        address.Port = options.Port;
        const bool seen = std::any_of(onPort.begin(), onPort.end(),
                                      [&](const ListenAddress& a) { return a.Host == address.Host; });
        if (!seen) onPort.push_back(std::move(address));
      }
      addresses = std::move(onPort);
    }
  }
  for (const auto& address : addresses) CheckPort(address.Port);
  return addresses;
}

int AnnouncedPort(const std::vector<ListenAddress>& addresses) {
  if (addresses.empty()) return 0;
  for (const auto& address : addresses)
    if (address.Host.find(':') == std::string::npos) return address.Port;
  return addresses.front().Port;
}

std::optional<int> GetListeningPort(const std::vector<std::string>& arguments, std::optional<int> port) {
  try {
    // Takes the same path as Run, so both reach the same port from the same input. Nothing is
    // bound here, so a taken port goes unnoticed.
    return AnnouncedPort(GetListenAddresses(arguments, port, AlpacaHostOptions::FromEnvironment(port)));
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

void Run(const std::vector<std::string>& arguments, std::optional<int> port, std::stop_token stop,
         const AlpacaHostSetup& setup) {
  const auto addresses = GetListenAddresses(arguments, port, AlpacaHostOptions::FromEnvironment(port));
  // Discovery names the port a client can reach, which an address override may have chosen.
  const AlpacaHostOptions options{AnnouncedPort(addresses)};

  // The run's own stop, fired by the caller's token; members that wait long watch it.
  std::stop_source stopping;
  // If the caller's token has fired already, this callback runs during its construction; start-up
  // still goes ahead and the wait below then ends at once.
  std::stop_callback forward(stop, [&] { stopping.request_stop(); });

  AlpacaApplication application(options, stopping.get_token());
  MapManagement(application);
  for (const auto& registration : setup.Devices) registration(application);
  application.Endpoints().MapGet0("/", [] { return GetRoot(); });

  // The path checks come before routing, for every request.
  AlpacaHttpServer server(
      [&application](AlpacaHttpContext& context) {
        // Casing is checked first, then the device number; only a request that both pass on is
        // dispatched.
        return RejectInvalidAlpacaPathCasingAsync(context, [&](AlpacaHttpContext& c) {
          return RejectInvalidConfiguredDeviceNumberAsync(c, [&](AlpacaHttpContext& cc) {
            return application.Endpoints().Dispatch(cc);
          });
        });
      },
      stopping.get_token());
  // A taken port throws here, before discovery starts or OnStarted is called.
  for (const auto& address : addresses) server.Listen(address.Host, address.Port, address.Url());

  // Discovery runs on the server's accepting context, so it ends with the server: the server stops
  // before the discovery socket closes, and the socket closes before the context goes.
  AlpacaDiscoveryService discovery(server.AcceptingContext(), options, addresses, setup.DiscoveryPort);
  struct StopServerFirst {
    AlpacaHttpServer& server;
    ~StopServerFirst() { server.Stop(); }
  } stopServerFirst{server};
  discovery.Start();
  if (setup.OnStarted) setup.OnStarted(application);
  // Clients that connect between Listen and this call wait in the socket's backlog.
  server.Start();
  for (const auto& address : addresses)
    WriteAlpacaLog({AlpacaLogLevel::Information, kHostLogCategory, 14, "ListeningOnAddress",
                    "Now listening on: " + address.Url()});

  {
    std::mutex mutex;
    std::condition_variable changed;
    // After an earlier stop the callback runs inside this constructor, so this thread must not
    // hold the mutex yet. At the block's end the lock, declared later, is released first, so a
    // callback in progress can finish while the destructor of wake waits for it.
    std::stop_callback wake(stopping.get_token(), [&] {
      // Taking the mutex keeps the notification from falling between the waiter's test of the
      // condition and its sleep, where it would be lost.
      std::lock_guard lock(mutex);
      changed.notify_all();
    });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopping.stop_requested(); });
  }
  // Joins the server's threads, so no handler is still running when the services are disposed. The
  // guard's later Stop returns at once.
  server.Stop();
  discovery.Stop();
  application.DisposeServices();
}

std::future<void> RunAsync(std::vector<std::string> arguments, std::optional<int> port, std::stop_token stop,
                           AlpacaHostSetup setup) {
  // The new thread owns its arguments, so the caller's may go. The destructor of a future from
  // std::async waits for the thread, so dropping it before the stop fires blocks the caller.
  return std::async(std::launch::async, [arguments = std::move(arguments), port, stop = std::move(stop),
                                         setup = std::move(setup)] { Run(arguments, port, stop, setup); });
}

std::future<void> RunAsync(std::vector<std::string> arguments, std::stop_token stop, AlpacaHostSetup setup) {
  return RunAsync(std::move(arguments), std::nullopt, std::move(stop), std::move(setup));
}

}  // namespace astrovane::alpaca::Program
