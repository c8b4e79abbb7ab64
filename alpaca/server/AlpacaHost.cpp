#include "alpaca/server/AlpacaHost.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "alpaca/server/AlpacaDiscoveryService.h"
#include "alpaca/server/AlpacaLog.h"
#include "alpaca/server/AlpacaManagement.h"
#include "alpaca/server/AlpacaPathChecks.h"
#include "alpaca/server/AlpacaRequest.h"
#include "core/BackgroundTasks.h"
#include "core/Log.h"
#include "platform/AsciiText.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca::Program {
namespace {

constexpr const char* kHostLogCategory = "ASCOM.Velsant.Alpaca.Host";
constexpr const char* kUrlsVariable = "ASPNETCORE_URLS";
constexpr const char* kDefaultOverrideUrl = "http://localhost:5000";
// Requests served on one connection before it is closed (the HTTP server's default is 5).
constexpr std::size_t kKeepAliveMaxRequests = 100000;
// Slice of the run's own wait for its end.
constexpr auto kRunWaitSlice = std::chrono::milliseconds(500);
// How often a stop ends the idle connections again while the workers finish, and how long it lets the
// requests in progress write their replies first.
constexpr auto kStopScanSlice = std::chrono::milliseconds(50);
constexpr auto kStopRepliesWait = std::chrono::milliseconds(1000);

using platform::EqualsIgnoreAsciiCase;
using platform::StartsWithIgnoreAsciiCase;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of the "urls" setting given on the command line, read as the web host reads its command
// line: "--key=value", "--key value", "/key=value", "/key value" or "key=value".
std::optional<std::string> UrlsFromArguments(const std::vector<std::string>& arguments) {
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
      value = arguments[++i];
    } else {
      continue;
    }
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
    auto colon = url.rfind(':');
    host = url.substr(0, colon);
    if (colon != std::string_view::npos) portText = url.substr(colon + 1);
  }
  ListenAddress address;
  const std::string hostText(host);
  in6_addr v6{};
  in_addr v4{};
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

// --- the HTTP server -----------------------------------------------------------------------------

bool HasPendingBody(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return true;
  if (!req.has_header("Content-Length")) return false;
  auto length = num::ParseInt64(req.get_header_value("Content-Length"));
  return !length || *length != 0;
}

// A request read from memory, its reply dropped.
class MemoryStream : public httplib::Stream {
 public:
  explicit MemoryStream(std::string request) : request_(std::move(request)) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, request_.size() - position_);
    std::memcpy(ptr, request_.data() + position_, n);
    position_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string request_;
  size_t position_ = 0;
};

bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b, bool wildcard) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_port == y.sin_port && (wildcard || x.sin_addr.s_addr == y.sin_addr.s_addr);
  }
  if (a.ss_family == AF_INET6) {
    const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
    return x.sin6_port == y.sin6_port && (wildcard || std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0);
  }
  return false;
}

// The HTTP server of one listening address. It reaches the listening socket to close it even before
// the accept loop has started, and ends its connections at a stop.
class AlpacaHttpServer : public httplib::Server {
 public:
  // The HTTP server fills some tables of its own on its first request (the known methods, among
  // others). Serving one request from memory before the workers start fills them on this thread, so
  // the workers only ever read them.
  void ServeFirstRequestInMemory() {
    MemoryStream stream("GET / HTTP/1.1\r\nHost: localhost\r\nAccept-Encoding: gzip, deflate, br\r\n"
                        "Connection: close\r\n\r\n");
    bool closed = false;
    process_request(stream, true, closed, nullptr);
  }

  // The HTTP server listens with a backlog of 5, too short for a burst of clients connecting at once.
  void WidenBacklog() { ::listen(svr_sock_.load(), SOMAXCONN); }

  // Remembers the bound address (after bind).
  void RecordBoundAddress() {
    socklen_t length = sizeof bound_;
    if (::getsockname(svr_sock_.load(), reinterpret_cast<sockaddr*>(&bound_), &length) != 0) return;
    if (bound_.ss_family == AF_INET)
      wildcard_ = reinterpret_cast<sockaddr_in&>(bound_).sin_addr.s_addr == htonl(INADDR_ANY);
    else if (bound_.ss_family == AF_INET6)
      wildcard_ = IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<sockaddr_in6&>(bound_).sin6_addr);
    hasBound_ = true;
  }

  void CloseListeningSocket() {
    auto sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) {
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
    }
  }

  // The HTTP server keeps an idle connection until its keep-alive time runs out, which would hold a
  // stop for seconds. Shutting the reading side of every connection accepted on this address ends them
  // at once (a reply can no longer be written on them afterwards).
  void EndConnections() const {
    if (!hasBound_) return;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return;
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
      auto fd = num::ParseInt32(entry->d_name);
      if (!fd || *fd == own) continue;
      int type = 0, listening = 0;
      socklen_t length = sizeof type;
      if (::getsockopt(*fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) continue;
      length = sizeof listening;
      if (::getsockopt(*fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening) continue;
      sockaddr_storage local{};
      length = sizeof local;
      if (::getsockname(*fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
      if (SameAddress(local, bound_, wildcard_)) ::shutdown(*fd, SHUT_RD);
    }
    ::closedir(dir);
  }

 private:
  sockaddr_storage bound_{};
  bool wildcard_ = false;
  bool hasBound_ = false;
};

class HttpListener {
 public:
  HttpListener(AlpacaApplication& application, ListenAddress address, std::stop_token stopping)
      : application_(application), address_(std::move(address)), stopping_(std::move(stopping)) {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kHttpWorkerThreads); };
    // Address reuse only: a second server on a taken port must fail, not share it.
    server_.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A reply goes out as two writes (headers, body): without this the second waits for the client's
    // delayed acknowledgement on a kept-alive connection.
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(kKeepAliveMaxRequests);
    server_.set_payload_max_length(kFormBodyLimit);
    // Requests between routing and the end of their reply's write, so a stop ends only idle connections.
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(inFlightMutex_);
      inFlight_.erase(&req);
    });
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(inFlightMutex_);
        inFlight_.insert(&req);
      }
      // A request with an unread body goes on to its handler, which reads the body before refusing, so
      // the connection stays in step.
      if (HasPendingBody(req)) return httplib::Server::HandlerResponse::Unhandled;
      AlpacaHttpContext context = MakeContext(req);
      bool passed = false;
      AlpacaResult result = RunChecks(context, [&](AlpacaHttpContext&) {
        passed = true;
        return AlpacaResult{};
      });
      if (passed) return httplib::Server::HandlerResponse::Unhandled;
      Write(result, res);
      return httplib::Server::HandlerResponse::Handled;
    });
    const std::string anyPath = "[\\s\\S]*";
    server_.Get(anyPath, [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res, nullptr); });
    server_.Options(anyPath, [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res, nullptr); });
    auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
      Serve(req, res, &reader);
    };
    server_.Put(anyPath, withBody);
    server_.Post(anyPath, withBody);
    server_.Patch(anyPath, withBody);
    server_.Delete(anyPath, withBody);
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      res.status = 500;
      res.body.clear();
    });
  }

  ~HttpListener() { Stop(); }

  // Binds the listening socket; throws when the address or port cannot be had.
  void Bind() {
    errno = 0;
    if (!server_.bind_to_port(address_.Host, address_.Port)) {
      const int error = errno;
      throw std::runtime_error("Failed to listen on " + address_.Url() + ": " +
                               (error ? std::string(std::strerror(error)) : std::string("the address cannot be used")) +
                               ".");
    }
    server_.WidenBacklog();
    server_.RecordBoundAddress();
    server_.ServeFirstRequestInMemory();
  }

  // Serves on a thread of its own; onEnded runs when the accept loop has ended.
  void Start(std::function<void()> onEnded) {
    thread_ = std::thread([this, onEnded = std::move(onEnded)] {
      Fundamentals::RunReported([&] { server_.listen_after_bind(); });
      {
        std::lock_guard lock(endMutex_);
        ended_.store(true);
        endChanged_.notify_all();
      }
      onEnded();
    });
  }

  // Stops accepting, lets the requests in progress write their replies (their members see the stop),
  // ends the connections and joins every worker.
  void Stop() {
    server_.CloseListeningSocket();
    if (!thread_.joinable()) return;
    const auto repliesDeadline = std::chrono::steady_clock::now() + kStopRepliesWait;
    while (!ended_.load()) {
      if (NoRequestInFlight() || std::chrono::steady_clock::now() > repliesDeadline) server_.EndConnections();
      std::unique_lock lock(endMutex_);
      endChanged_.wait_for(lock, kStopScanSlice, [&] { return ended_.load(); });
    }
    thread_.join();
  }

  bool Ended() const { return ended_.load(); }
  bool NoRequestInFlight() {
    std::lock_guard lock(inFlightMutex_);
    return inFlight_.empty();
  }
  const ListenAddress& Address() const { return address_; }

 private:
  AlpacaHttpContext MakeContext(const httplib::Request& req) const {
    AlpacaHttpContext context;
    context.Method = req.method;
    context.Path = req.path;
    const auto question = req.target.find('?');
    context.RawPath = req.target.substr(0, question);
    if (question != std::string::npos) context.QueryString = req.target.substr(question + 1);
    context.Headers.assign(req.headers.begin(), req.headers.end());
    context.Stopping = stopping_;
    return context;
  }

  static AlpacaResult RunChecks(AlpacaHttpContext& context, const AlpacaNext& next) {
    return RejectInvalidAlpacaPathCasingAsync(context, [&](AlpacaHttpContext& c) {
      return RejectInvalidConfiguredDeviceNumberAsync(c, next);
    });
  }

  static void Write(const AlpacaResult& result, httplib::Response& res) {
    res.status = result.Status;
    if (!result.ContentType.empty())
      res.set_content(result.Body, result.ContentType);
    else
      res.body = result.Body;
  }

  void Serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
    AlpacaHttpContext context = MakeContext(req);
    const bool pendingBody = HasPendingBody(req);
    bool bodyTooLarge = false;
    if (reader && pendingBody) {
      context.BodyReader = [reader, &bodyTooLarge] {
        std::string body;
        const bool ok = (*reader)([&](const char* data, std::size_t length) {
          if (body.size() + length > kFormBodyLimit) {
            bodyTooLarge = true;
            return false;
          }
          body.append(data, length);
          return true;
        });
        if (bodyTooLarge) throw std::runtime_error("The request body is too large.");
        if (!ok) throw std::runtime_error("The request body could not be read.");
        return body;
      };
      if (req.is_multipart_form_data()) {
        context.MultipartReader = [reader] {
          std::vector<AlpacaHttpContext::FormPart> parts;
          std::size_t total = 0;
          bool tooLarge = false;
          const bool ok = (*reader)(
              [&](const httplib::MultipartFormData& file) {
                parts.push_back({file.name, std::string(), !file.filename.empty()});
                return true;
              },
              [&](const char* data, std::size_t length) {
                total += length;
                if (total > kFormBodyLimit) {
                  tooLarge = true;
                  return false;
                }
                parts.back().Value.append(data, length);
                return true;
              });
          if (tooLarge) throw std::runtime_error("The request body is too large.");
          if (!ok) throw std::runtime_error("The multipart form body could not be read.");
          return parts;
        };
      }
    }

    AlpacaResult result =
        RunChecks(context, [this](AlpacaHttpContext& c) { return application_.Endpoints().Dispatch(c); });

    // A body nobody read is read and dropped, so the next request on the connection starts where it
    // should; one that cannot be (too large, or a GET's, which the HTTP server does not read) ends the
    // connection after this reply.
    if (pendingBody && !context.HasReadBody()) {
      bool drained = false;
      if (reader) {
        std::size_t total = 0;
        drained = (*reader)([&](const char*, std::size_t length) {
          total += length;
          return total <= kFormBodyLimit;
        });
      }
      if (!drained) res.set_header("Connection", "close");
    } else if (bodyTooLarge) {
      res.set_header("Connection", "close");
    }
    Write(result, res);
  }

  AlpacaApplication& application_;
  ListenAddress address_;
  std::stop_token stopping_;
  AlpacaHttpServer server_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  std::mutex endMutex_;
  std::condition_variable endChanged_;
  std::mutex inFlightMutex_;
  std::unordered_set<const void*> inFlight_;
};

// --- SIGINT and SIGTERM for the server alone ------------------------------------------------------

std::atomic<int> g_signalFd{-1};

extern "C" void OnStopSignal(int) {
  const int fd = g_signalFd.load();
  if (fd >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd, &one, sizeof one);
  }
}

// While it exists, SIGINT and SIGTERM request the stop of its token instead of ending the process.
class StopOnSignals {
 public:
  StopOnSignals() {
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("eventfd failed");
    g_signalFd.store(fd_);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
    watcher_ = std::thread([this] {
      Fundamentals::RunReported([this] {
        pollfd fds{fd_, POLLIN, 0};
        while (!done_.load()) {
          // Bounded, so the watcher notices the end of the run.
          if (::poll(&fds, 1, 200) > 0 && (fds.revents & POLLIN)) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(fd_, &count, sizeof count);
            if (count > 0) source_.request_stop();
          }
        }
      });
    });
  }
  ~StopOnSignals() {
    done_.store(true);
    watcher_.join();
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    g_signalFd.store(-1);
    ::close(fd_);
  }
  std::stop_token Token() const { return source_.get_token(); }

 private:
  int fd_ = -1;
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  std::stop_source source_;
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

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
    if (arg.size() >= 5 && StartsWithIgnoreAsciiCase(arg, "urls") && arg[4] == '=') return true;
  }
  return false;
}

std::vector<ListenAddress> GetListenAddresses(const std::vector<std::string>& arguments, std::optional<int> port,
                                              const AlpacaHostOptions& options) {
  std::vector<ListenAddress> addresses;
  if (port || !HasUrlOverride(arguments)) {
    addresses.push_back({"0.0.0.0", options.Port});
  } else {
    std::string urls;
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
  }
  for (const auto& address : addresses) CheckPort(address.Port);
  return addresses;
}

void Run(const std::vector<std::string>& arguments, std::optional<int> port, std::stop_token stop,
         const AlpacaHostSetup& setup) {
  const AlpacaHostOptions options = AlpacaHostOptions::FromEnvironment(port);
  const auto addresses = GetListenAddresses(arguments, port, options);

  // The run's own stop: fired by the caller's token, or by a server that ended on its own.
  std::stop_source stopping;
  std::stop_callback forward(stop, [&] { stopping.request_stop(); });

  AlpacaApplication application(options, stopping.get_token());
  MapManagement(application);
  for (const auto& registration : setup.Devices) registration(application);
  application.Endpoints().MapGet0("/", [] { return GetRoot(); });

  std::mutex mutex;
  std::condition_variable changed;
  std::stop_callback wake(stopping.get_token(), [&] {
    std::lock_guard lock(mutex);
    changed.notify_all();
  });

  std::vector<std::unique_ptr<HttpListener>> listeners;
  for (const auto& address : addresses) {
    listeners.push_back(std::make_unique<HttpListener>(application, address, stopping.get_token()));
    listeners.back()->Bind();
  }
  AlpacaDiscoveryService discovery(options, setup.DiscoveryPort);
  discovery.Start();
  if (setup.OnStarted) setup.OnStarted(application);
  for (auto& listener : listeners) {
    listener->Start([&] {
      std::lock_guard lock(mutex);
      changed.notify_all();
    });
    WriteAlpacaLog({AlpacaLogLevel::Information, kHostLogCategory, 14, "ListeningOnAddress",
                    "Now listening on: " + listener->Address().Url()});
  }

  bool endedOnItsOwn = false;
  {
    std::unique_lock lock(mutex);
    while (!stopping.stop_requested()) {
      for (auto& listener : listeners) endedOnItsOwn = endedOnItsOwn || listener->Ended();
      if (endedOnItsOwn) break;
      changed.wait_for(lock, kRunWaitSlice);
    }
  }
  stopping.request_stop();
  for (auto& listener : listeners) listener->Stop();
  listeners.clear();
  discovery.Stop();
  application.DisposeServices();
  if (endedOnItsOwn && !stop.stop_requested()) throw std::runtime_error("The Alpaca HTTP server stopped unexpectedly.");
}

std::future<void> RunAsync(std::vector<std::string> arguments, std::optional<int> port, std::stop_token stop,
                           AlpacaHostSetup setup) {
  return std::async(std::launch::async, [arguments = std::move(arguments), port, stop = std::move(stop),
                                         setup = std::move(setup)] { Run(arguments, port, stop, setup); });
}

std::future<void> RunAsync(std::vector<std::string> arguments, std::stop_token stop, AlpacaHostSetup setup) {
  return RunAsync(std::move(arguments), std::nullopt, std::move(stop), std::move(setup));
}

std::future<void> RunAsync(std::vector<std::string> arguments, AlpacaHostSetup setup) {
  return std::async(std::launch::async, [arguments = std::move(arguments), setup = std::move(setup)] {
    StopOnSignals signals;
    Run(arguments, std::nullopt, signals.Token(), setup);
  });
}

}  // namespace astrovane::alpaca::Program
