/*
 * Drives the Alpaca server in tests at two depths. RegisterTestFocuser maps routes onto a test
 * device whose handlers succeed, throw or wait on purpose; Serve takes a context from MakeContext
 * through the path checks to the route table, while RunningHost starts the whole host, reached
 * over loopback sockets with RawExchange or TestConnection. The waiting handlers and the release
 * functions meet in process-wide counters under one mutex. A test waits until TestFocuser::Parking
 * shows its requests before it releases them, since a release does nothing for a wait that starts
 * later.
 */
#include "tests/alpaca/server/ServerTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "alpaca/server/AlpacaDeviceState.h"
#include "alpaca/server/AlpacaPathChecks.h"
#include "core/LongWait.h"

namespace astrovane::alpaca::testing {

std::atomic<int> TestFocuser::Created{0};
std::atomic<int> TestFocuser::Disposed{0};
std::atomic<int> TestFocuser::Parking{0};

namespace {
// Guards both release counters. The condition variable is the _any kind because only that one can
// wait with a stop token.
std::mutex g_parkMutex;
std::condition_variable_any g_parkChanged;
// A count, not a flag: a park remembers the value it found and waits for a change. If it found 3,
// the release that makes it 4 ends it, while a park that starts afterwards remembers 4 and waits
// on, so nothing has to be reset between tests.
std::uint64_t g_parkReleases = 0;             // under g_parkMutex
std::map<int, std::uint64_t> g_laneReleases;  // under g_parkMutex
}  // namespace

void TestFocuser::ReleaseParks() {
  std::lock_guard lock(g_parkMutex);
  ++g_parkReleases;
  g_parkChanged.notify_all();
}

void TestFocuser::ReleaseParks(int lane) {
  std::lock_guard lock(g_parkMutex);
  // A lane not seen before starts at 0 in the map, so lanes need no set-up.
  ++g_laneReleases[lane];
  g_parkChanged.notify_all();
}

std::size_t CountThreads() {
  std::size_t count = 0;
  // Linux keeps one directory per thread of the process here.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

void RegisterTestFocuser(AlpacaApplication& application) {
  auto& service = application.AddSingleton<TestFocuser>(
      [stopping = application.Stopping()] { return std::make_unique<TestFocuser>(stopping); });
  auto group = application.MapGroup(DeviceRouteGroupPattern(AlpacaDeviceKind::Focuser), service);
  using H = TestFocuserHandlers;
  H::MapGet<std::int32_t>(group, "/position", [](TestFocuser& d, const AlpacaRequest&) { return d.Position.load(); });
  H::MapPut(group, "/move", [](TestFocuser& d, const AlpacaRequest& r) {
    // Read before Moves is raised, so a parameter that makes GetInt32 throw leaves both Position
    // and Moves as they were.
    d.Position = r.GetInt32("Position");
    ++d.Moves;
  });
  H::MapGet<bool>(group, "/connected", [](TestFocuser& d, const AlpacaRequest&) { return d.Connected.load(); });
  H::MapGet<std::string>(group, "/name", [](TestFocuser& d, const AlpacaRequest&) -> std::string {
    if (!d.Connected) throw AlpacaException::NotConnected("Focuser are disconnected when invoking Name");
    return "Test focuser";
  });
  H::MapGet<std::string>(group, "/description",
                         [](TestFocuser&, const AlpacaRequest&) -> std::string { throw std::runtime_error("disk on fire"); });
  // JSON has no number for NaN, so this drives the reply's handling of a value it cannot write as
  // one.
  H::MapGet<double>(group, "/temperature",
                    [](TestFocuser&, const AlpacaRequest&) { return std::numeric_limits<double>::quiet_NaN(); });
  H::MapPut(group, "/halt", [](TestFocuser&, const AlpacaRequest&) {
    throw AlpacaException::InvalidWhileParked("Cannot halt after parked!");
  });
  H::MapPut(group, "/tempcomp", [](TestFocuser&, const AlpacaRequest& r) {
    if (r.GetBoolean("TempComp")) throw AlpacaException::InvalidValue("Invalid value has been set in TempComp");
  });
  // Echoes a parameter as the lookup finds it.
  H::MapGet<std::string>(group, "/echo",
                         [](TestFocuser&, const AlpacaRequest& r) { return r.GetRequiredString(r.GetRequiredString("Name")); });
  // The PUT twin sends the looked-up value back as an error message: with Name=Foo and Foo=bar the
  // message is "bar".
  H::MapPut(group, "/echo", [](TestFocuser&, const AlpacaRequest& r) {
    throw AlpacaException::InvalidOperation(r.GetRequiredString(r.GetRequiredString("Name")));
  });
  H::MapGet<std::vector<AlpacaStateValue>>(group, "/devicestate", [](TestFocuser& d, const AlpacaRequest&) {
    AlpacaDeviceStateBuilder builder;
    builder.Add("IsMoving", [] { return false; });
    builder.Add("Position", [&] { return d.Position.load(); });
    builder.Add("Temperature", []() -> double { throw AlpacaException::NotImplemented("no sensor"); });
    return builder.Build();
  });
  // Waits as a park does, up to three minutes, unless the host stops or the test releases it (every park,
  // or those of the form parameter Lane, 0 when absent). The park
  // announces its wait as the devices' waits do; "/findhome" waits the same way without a word, as an
  // unforeseen wait would.
  auto park = [](TestFocuser& d, const AlpacaRequest& r, bool announced) {
    // Parsed before anything is counted or locked: a Lane that is not a number throws here and
    // never shows in Parking.
    const int lane = std::stoi(r.GetOptionalString("Lane").value_or("0"));
    // Called before g_parkMutex is taken, so if it throws, the park was never counted, and
    // whatever time it takes holds up no other park or release.
    if (announced) astrovane::BeginLongWait();
    std::unique_lock lock(g_parkMutex);
    // The counts are read and Parking is raised under one lock, which is given up only inside the
    // wait. A test that sees the new Parking value and then releases must take that lock first, so
    // its release cannot slip in unseen between the reading and the wait.
    const std::uint64_t releases = g_parkReleases;
    const std::uint64_t laneReleases = g_laneReleases[lane];
    ++TestFocuser::Parking;
    // Returns on a release, a stop request or the time limit. The result is not used: running out
    // of time completes the park as a release does.
    g_parkChanged.wait_for(lock, d.Stopping, std::chrono::seconds(180),
                           [&] { return g_parkReleases != releases || g_laneReleases[lane] != laneReleases; });
    --TestFocuser::Parking;
    // Asks the token, not the result of the wait, so a park that was released while the host was
    // stopping still reports the interruption.
    if (d.Stopping.stop_requested()) throw AlpacaException::InvalidOperation("Park was interrupted.");
  };
  H::MapPut(group, "/park", [park](TestFocuser& d, const AlpacaRequest& r) { park(d, r, true); });
  H::MapPut(group, "/findhome", [park](TestFocuser& d, const AlpacaRequest& r) { park(d, r, false); });
}

// The casing check is outermost, then the device number check, then the routes; each check is
// handed the next step as a callback.
AlpacaResult Serve(AlpacaApplication& application, AlpacaHttpContext& context) {
  return Program::RejectInvalidAlpacaPathCasingAsync(context, [&](AlpacaHttpContext& c) {
    return Program::RejectInvalidConfiguredDeviceNumberAsync(
        c, [&](AlpacaHttpContext& cc) { return application.Endpoints().Dispatch(cc); });
  });
}

AlpacaHttpContext MakeContext(const std::string& method, const std::string& target,
                              std::optional<std::string> formBody, const std::string& contentType) {
  AlpacaHttpContext context;
  context.Method = method;
  // "/a?b=1" splits into path "/a" and query "b=1". Without a question mark, find gives npos and
  // substr takes the whole target. Nothing is percent-decoded, so Path and RawPath are equal.
  const auto question = target.find('?');
  context.Path = target.substr(0, question);
  context.RawPath = context.Path;
  if (question != std::string::npos) context.QueryString = target.substr(question + 1);
  if (formBody) {
    context.Headers.emplace_back("Content-Type", contentType);
    // The reader owns a copy of the body, so it can be called repeatedly and after the arguments
    // are gone. An empty string still counts as a form body; only nullopt leaves out the header
    // and the reader.
    context.BodyReader = [body = *formBody] { return body; };
  }
  return context;
}

std::string RawExchange(int port, const std::string& request, std::chrono::milliseconds timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // One deadline for the whole exchange: each poll gets only the time left, so a reply that
    // trickles in cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
      // Complete once the headers and Content-Length bytes of body are in.
      auto end = reply.find("\r\n\r\n");
      if (end != std::string::npos) {
        // Stays 0 without a Content-Length, which makes the reply complete at the end of its
        // headers. With the blank line at offset 80 and a length of 5, it is complete at 80 + 4 +
        // 5 = 89 bytes.
        std::size_t length = 0;
        auto at = reply.find("Content-Length: ");
        // 16 is the length of "Content-Length: ". A match beyond the headers belongs to the body
        // and is ignored.
        if (at != std::string::npos && at < end) length = std::stoul(reply.substr(at + 16));
        if (reply.size() >= end + 4 + length) break;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // Whatever came is returned, complete or not: empty after a failed connect, cut short after a
  // timeout or an early close.
  return reply;
}

HttpReply ParseReply(const std::string& raw) {
  HttpReply reply;
  // "HTTP/1.1 " takes 9 characters and the status the next 3, so anything under 12 has no status
  // to read and gives Status 0.
  if (raw.size() < 12) return reply;
  reply.Status = std::stoi(raw.substr(9, 3));
  auto end = raw.find("\r\n\r\n");
  reply.Headers = raw.substr(0, end);
  if (end != std::string::npos) reply.Body = raw.substr(end + 4);
  return reply;
}

TestConnection::TestConnection(int port, int receiveBuffer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Set before connect, because TCP settles its window scaling in the handshake.
  if (fd_ >= 0 && receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    // Makes Connected() false and keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
  }
}

TestConnection::~TestConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool TestConnection::Send(const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

HttpReply TestConnection::Receive(std::chrono::milliseconds cap) {
  const auto deadline = std::chrono::steady_clock::now() + cap;
  char buffer[65536];
  for (;;) {
    // Looks at the kept bytes before reading the socket: one read can bring several pipelined
    // replies, and the later ones may already be here.
    const auto end = received_.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::size_t length = 0;
      const auto at = received_.find("Content-Length: ");
      // Only the header is copied: copying all that has come of a large body on every read made a
      // 3 MiB reply take a minute under ThreadSanitizer.
      if (at != std::string::npos && at < end) length = std::stoul(received_.substr(at + 16, end - (at + 16)));
      if (received_.size() >= end + 4 + length) {
        HttpReply reply = ParseReply(received_.substr(0, end + 4 + length));
        // Removes just this reply; bytes of the next one stay for the next call.
        received_.erase(0, end + 4 + length);
        return reply;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    // Running out of time also gives Status 0, but the bytes so far stay in received_, so a caller
    // can poll with a short cap and still get the whole reply later.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    received_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool TestConnection::WaitClosed(std::chrono::milliseconds cap) {
  const auto deadline = std::chrono::steady_clock::now() + cap;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    // An error counts as closed, like the orderly end. Data read here does not go to received_, so
    // replies still wanted must be received first.
    if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
  }
}

RunningHost::RunningHost(std::vector<std::string> extraArguments, int discoveryPort) {
  // A free port can be taken by another program between the look-up and the bind: try a few.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeTcpPort();
    // A discovery port given by the caller is kept on every attempt; only 0 asks for a new one
    // each time.
    discoveryPort_ = discoveryPort ? discoveryPort : FreeUdpPort();
    AlpacaHostSetup setup;
    setup.Devices.push_back(RegisterTestFocuser);
    setup.DiscoveryPort = discoveryPort_;
    // Shared with the callback, so the promise lives as long as the host may still call it.
    auto started = std::make_shared<std::promise<void>>();
    auto ready = started->get_future();
    setup.OnStarted = [started](AlpacaApplication&) { started->set_value(); };
    std::vector<std::string> arguments{"--urls=http://127.0.0.1:" + std::to_string(port_)};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    run_ = Program::RunAsync(arguments, stop_.get_token(), std::move(setup));
    // Either started or failed.
    for (int i = 0; i < 1000; ++i) {
      // Asked before the run's own future, so a run that started and ended quickly counts as
      // started.
      if (ready.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) return;
      // The run ended without starting, for instance because the port was taken: try again with
      // new ports. After the last attempt run_ keeps that run's outcome, which Run().get() hands
      // to the test.
      if (run_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) break;
    }
  }
}

RunningHost::~RunningHost() {
  stop_.request_stop();
  // A test that called Run().get() has used up the future, and waiting on it then would be
  // undefined. wait() does not rethrow the run's exception, so the destructor stays quiet.
  if (run_.valid()) run_.wait();
}

std::chrono::milliseconds RunningHost::Stop() {
  const auto before = std::chrono::steady_clock::now();
  stop_.request_stop();
  // Needs a future not yet used up, so Stop comes before Run().get(), which then reports any
  // exception of the run.
  run_.wait();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
}

HttpReply RunningHost::Get(const std::string& target) {
  return ParseReply(RawExchange(port_, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
}

// Content-Length is the form's size in bytes; the form is sent as given, so the caller does any
// percent-encoding.
HttpReply RunningHost::Put(const std::string& target, const std::string& formBody) {
  return ParseReply(RawExchange(port_, "PUT " + target +
                                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                           std::to_string(formBody.size()) + "\r\n\r\n" + formBody));
}

}  // namespace astrovane::alpaca::testing
