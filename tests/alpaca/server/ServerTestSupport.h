#pragma once
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "alpaca/server/AlpacaApplication.h"
#include "alpaca/server/AlpacaEndpointHandlers.h"
#include "alpaca/server/AlpacaHost.h"
#include "alpaca/server/AlpacaHttp.h"
#include "tests/common/FreePort.h"

namespace astrovane::alpaca::testing {

// A small device behind the focuser's route group, to drive the route plumbing.
struct TestFocuser {
  static std::atomic<int> Created;
  static std::atomic<int> Disposed;
  static std::atomic<int> Parking;  // park requests waiting now
  // Ends every park that waits now as a completed one.
  static void ReleaseParks();
  // Ends the parks that wait now and were sent with the form parameter Lane=lane.
  static void ReleaseParks(int lane);

  explicit TestFocuser(std::stop_token stopping) : Stopping(std::move(stopping)) { ++Created; }
  void Dispose() { ++Disposed; }

  std::stop_token Stopping;
  std::atomic<std::int32_t> Position{0};
  std::atomic<bool> Connected{true};
  std::atomic<int> Moves{0};
};

using TestFocuserHandlers = AlpacaEndpointHandlers<AlpacaDeviceKind::Focuser, TestFocuser, FocuserAlpacaJsonContext>;

// Adds the test device and its routes to a run.
void RegisterTestFocuser(AlpacaApplication& application);

// The checks and the routes of a run, without HTTP.
AlpacaResult Serve(AlpacaApplication& application, AlpacaHttpContext& context);

// A request context: "GET /path?query", optional form body.
AlpacaHttpContext MakeContext(const std::string& method, const std::string& target,
                              std::optional<std::string> formBody = std::nullopt,
                              const std::string& contentType = "application/x-www-form-urlencoded");

// The threads of this process now.
std::size_t CountThreads();

using astrovane::testing::FreeTcpPort;
using astrovane::testing::FreeUdpPort;

// One exchange on a new connection to 127.0.0.1:port: the raw request out, the raw reply back (until
// the reply's Content-Length is complete or the connection closes).
std::string RawExchange(int port, const std::string& request, std::chrono::milliseconds timeout = std::chrono::seconds(60));

struct HttpReply {
  int Status = 0;
  std::string Body;
  std::string Headers;
  nlohmann::json Json() const { return nlohmann::json::parse(Body); }
};
HttpReply ParseReply(const std::string& raw);

// A connection to 127.0.0.1:port kept open for several requests. The waits are caps against hanging.
class TestConnection {
 public:
  // receiveBuffer: the socket's receive buffer in bytes, when not the system's.
  explicit TestConnection(int port, int receiveBuffer = 0);
  ~TestConnection();
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;
  bool Connected() const { return fd_ >= 0; }
  // False once the connection is gone.
  bool Send(const std::string& text);
  // The next reply (headers and Content-Length bytes of body); Status 0 when the connection ended first.
  HttpReply Receive(std::chrono::milliseconds cap = std::chrono::seconds(60));
  // True once the server has closed the connection; what it still sends is dropped.
  bool WaitClosed(std::chrono::milliseconds cap = std::chrono::seconds(60));

 private:
  int fd_ = -1;
  std::string received_;
};

// A run of the host on 127.0.0.1 at a free port with the test device; stops when destroyed.
class RunningHost {
 public:
  explicit RunningHost(std::vector<std::string> extraArguments = {}, int discoveryPort = 0);
  ~RunningHost();
  int Port() const { return port_; }
  int DiscoveryPort() const { return discoveryPort_; }
  // Stops and waits for the run; returns how long the stop took.
  std::chrono::milliseconds Stop();
  std::future<void>& Run() { return run_; }

  HttpReply Get(const std::string& target);
  HttpReply Put(const std::string& target, const std::string& formBody);

 private:
  int port_ = 0;
  int discoveryPort_ = 0;
  std::stop_source stop_;
  std::future<void> run_;
};

}  // namespace astrovane::alpaca::testing
