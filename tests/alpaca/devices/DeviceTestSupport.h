/*
 * Runs an Alpaca server inside the test process, sends it HTTP requests over loopback and prepares
 * the settings and time limits that device tests share. A request goes from Get or Put through
 * Exchange to the server's port and comes back as a Reply holding status, raw text and parsed
 * JSON. FakeRelay takes the far end of a named queue: its thread dequeues a command, records it
 * and completes it from a reply table. Settings and durations are global to the process, so
 * DeviceTest writes them before a test and joins the background tasks after it.
 */
#pragma once
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "alpaca/devices/AlpacaDeviceCommon.h"
#include "alpaca/devices/AlpacaDeviceRegistrations.h"
#include "alpaca/server/AlpacaHost.h"
#include "core/BackgroundTasks.h"
#include "core/ProgramInfo.h"
#include "core/Settings.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/queue/IpcCommandQueue.h"
#include "tests/common/FreePort.h"

namespace astrovane::testing {

// The fields of a form, sent in key order.
using FormParams = std::multimap<std::string, std::string>;

// application/x-www-form-urlencoded text of the fields: letters, digits and -_.!~*'() as they are,
// every other byte as %XX.
inline std::string EncodeForm(const FormParams& form) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (const auto& [key, value] : form) {
    if (!out.empty()) out += '&';
    for (const std::string* text : {&key, &value}) {
      // The unsigned type matters twice: std::isalnum must not get a negative value, and c >> 4
      // has to stay within the 16 digits of kHex. A '+' (0x2B) gives the indexes 2 and 11, so it
      // is sent as "%2B".
      for (const unsigned char c : *text) {
        if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
          out += static_cast<char>(c);
        } else {
          out += '%';
          out += kHex[c >> 4];
          out += kHex[c & 15];
        }
      }
      if (text == &key) out += '=';
    }
  }
  return out;
}

// Stands in for a device's relay: owns the named queue and answers each request from a table
// (unknown commands get "1" for a reply length of 1, else that many blanks), recording what came.
class FakeRelay {
 public:
  explicit FakeRelay(const std::string& name) : queue_(std::make_unique<IpcCommandQueue>(name)) {
    // Started in the constructor body, when the queue, the mutex and both flags already exist for
    // Run to use.
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeRelay() { Stop(); }

  // Joins the thread before disposing of the queue, because Run may still be inside an acquire or
  // a dequeue. Run looks at stop_ once per round, so an idle thread ends about 20 ms later at the
  // latest.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    queue_->Dispose();
  }
  void SetReply(const std::string& command, const std::string& reply) {
    std::lock_guard lock(mutex_);
    replies_[command] = reply;
  }
  // Requests are left unanswered (the sender's time-out applies).
  void SetSilent(bool silent) { silent_ = silent; }
  std::vector<std::string> Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    commands_.clear();
  }

 private:
  void Run() {
    while (!stop_) {
      // The short wait bounds how long Stop blocks; an endless one would leave the thread asleep
      // with stop_ set.
      if (!queue_->Semaphore()->AcquireFor(std::chrono::milliseconds(20))) continue;
      std::string command;
      std::int32_t id = 0, length = 0;
      if (!queue_->TryDequeue(command, id, length)) continue;
      std::string reply;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the reply is completed, so a test that has its answer also finds the
        // command in Commands(). Commands left unanswered by SetSilent are recorded too.
        commands_.push_back(command);
        auto it = replies_.find(command);
        reply = it != replies_.end() ? it->second : (length == 1 ? std::string("1") : std::string(length, ' '));
      }
      // Completed outside the lock, so a test calling Commands() or SetReply() does not wait for
      // the queue.
      if (!silent_) queue_->InProcessQueue()->Complete(id, reply);
    }
  }

  std::unique_ptr<IpcCommandQueue> queue_;
  // Guards replies_ and commands_, which the test and the relay thread both touch; the two flags
  // are atomic instead. Mutable because Commands() is const.
  mutable std::mutex mutex_;
  std::map<std::string, std::string> replies_;
  std::vector<std::string> commands_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::thread thread_;
};

// One reply of the server.
struct Reply {
  // Stays 0 when there was no connection or no HTTP answer; text then holds the reason.
  int status = 0;
  nlohmann::json body;
  std::string text;
  // Gives -1 for a body that is not a JSON object or lacks the field, so a broken reply cannot
  // pass for the success value 0.
  int ErrorNumber() const { return body.is_object() ? body.value("ErrorNumber", -1) : -1; }
  std::string ErrorMessage() const {
    return body.is_object() && body["ErrorMessage"].is_string() ? body["ErrorMessage"].get<std::string>() : "";
  }
  // The body must be an object with a "Value" key, since the const operator[] inserts nothing. The
  // reference points into this Reply, so a temporary such as Get(path).Value() has to be used
  // within the same expression.
  const nlohmann::json& Value() const { return body["Value"]; }
};

// A running Alpaca server with every device of the program, and an HTTP client for it.
class AlpacaServerFixture {
 public:
  AlpacaServerFixture() {
    port_ = FreeTcpPort();
    alpaca::AlpacaHostSetup setup;
    setup.Devices = alpaca::AlpacaDeviceRegistrations();
    setup.DiscoveryPort = 0;
    // Shared with the callback, which may still run after the wait below has given up and this
    // constructor has returned.
    auto started = std::make_shared<std::promise<void>>();
    setup.OnStarted = [started](alpaca::AlpacaApplication&) { started->set_value(); };
    run_ = alpaca::Program::RunAsync({}, port_, stop_.get_token(), setup);
    auto ready = started->get_future();
    // A failure here is only recorded; the constructor goes on, and later requests then report "no
    // connection" or "no reply".
    if (ready.wait_for(std::chrono::seconds(10)) != std::future_status::ready) ADD_FAILURE() << "server did not start";
  }
  ~AlpacaServerFixture() {
    stop_.request_stop();
    // wait() rather than get(): an exception stored by the server is not rethrown out of the
    // destructor.
    if (run_.valid()) run_.wait();
  }

  int Port() const { return port_; }

  Reply Get(const std::string& path) { return Exchange("GET", path, ""); }
  Reply Put(const std::string& path, const FormParams& form) {
    return Exchange("PUT", path, EncodeForm(form));
  }

  // One request on a connection of its own ("Connection: close"), read to its end.
  Reply Exchange(const std::string& method, const std::string& path, const std::string& body) {
    // Reads port_ and otherwise works on locals, so several threads may call it at once on one
    // fixture.
    Reply r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      r.text = "no connection";
      return r;
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (method != "GET")
      request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\n";
    request += "\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
      // MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a
      // SIGPIPE that ends the test program. send may take part of the data, hence the loop.
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    std::string response;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // 0 is the server's close, which marks the end of the reply; a negative result covers errors
      // and the 30 second receive time-out.
      if (n <= 0) break;
      response.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto headerEnd = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.1 ", 0) != 0 || headerEnd == std::string::npos) {
      r.text = "no reply: " + response;
      return r;
    }
    // "HTTP/1.1 " is 9 characters long, so the digits start at offset 9 and atoi stops at the
    // blank after them: "HTTP/1.1 200 OK" gives 200.
    r.status = std::atoi(response.c_str() + 9);
    r.text = response.substr(headerEnd + 4);
    // With exceptions off, text that is not JSON yields a discarded value, which is_object()
    // rejects; plain-text error pages can thus still be checked by status.
    r.body = nlohmann::json::parse(r.text, nullptr, false);
    return r;
  }

 private:
  int port_ = 0;
  std::stop_source stop_;
  std::future<void> run_;
};

// Settings stores open, short waits, readiness keys "0", counts cleared.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fundamentals::OpenStores();
    Fundamentals::ComputeProgramVersion();
    alpaca::DeviceDurations().readinessWaitMs = 300;
    AlpacaQueueTimeoutMs() = 3000;
    Fundamentals::Durations().moveGateWaitMs = 240000;
    Fundamentals::Durations().moveGateReleaseMaxMs = 3000;
    Fundamentals::Durations().moveGatePollMs = 10;
    for (auto* set : {&Fundamentals::SetFocuserSetting, &Fundamentals::SetFilterWheelSetting}) {
      (*set)("ServerReady", "0");
      (*set)("ASCOMConnections", "0");
    }
  }
  void TearDown() override {
    // Lowered before the join and raised again after it, so tasks still running during the join
    // can see the short limit.
    Fundamentals::Durations().moveGateReleaseMaxMs = 0;
    Fundamentals::JoinBackgroundTasks();
    Fundamentals::Durations().moveGateReleaseMaxMs = 120000;
    AlpacaQueueTimeoutMs() = 3000;
  }

  // Polls a condition every 5 ms for at most timeoutMs.
  template <class F>
  // The cap only guards against hanging: a loaded machine may take long.
  static bool WaitUntil(F condition, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline: a condition that came true during the final sleep still
    // counts, and it is tested at least once even for a time-out of 0.
    return condition();
  }
};

}  // namespace astrovane::testing
