#include "alpaca/server/AlpacaHttpServer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "alpaca/server/AlpacaRequest.h"
#include "alpaca/server/ThreadStartBackoff.h"
#include "core/BackgroundTasks.h"
#include "core/Log.h"
#include "core/LongWait.h"
#include "platform/AsciiText.h"
#include "platform/Clock.h"

namespace astrovane::alpaca {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

// Pause before accepting again after a failed accept (out of descriptors, say), so the loop does not spin.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(50);
// After a last reply the connection is read and dropped for at most this long before it is closed, so a
// client still sending (a body too large to read) receives the reply instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
// The final wait for connections that were closed by force to let go of the server.
constexpr auto kStopFinalWait = std::chrono::milliseconds(500);
// Accepts waiting at once on each listening socket.
constexpr int kPendingAccepts = 8;
// How often connections are checked against the read time-out.
constexpr auto kSweepInterval = std::chrono::seconds(5);
// A reply buffer beyond this size is not kept for the connection's next reply.
constexpr std::size_t kKeptReplyBuffer = 64 * 1024;

using SteadyClock = std::chrono::steady_clock;

class Session;
struct IoGroup;

// What a thread that runs a group is doing; the watchdog reads it.
enum RunnerState : int {
  kServing = 0,    // between handlers
  kInHandler = 1,  // inside a handler since handlerSince
  kReplaced = 2,   // its group went to another thread while it waits; after its handler it takes the
                   // group back, stands by as a spare, or ends
};

// Whether a new thread (or a spare) may go on: it is told only once it has been published as its group's
// thread (or told to end when that could not be done, or when it is not needed any more).
enum RunnerStart : int { kHold = 0, kRun = 1, kQuit = 2 };

// One thread that runs a group's I/O context.
struct Runner {
  explicit Runner(IoGroup& g) : group(g) {}
  void Release(RunnerStart how) {
    start.store(how);
    start.notify_one();
  }
  IoGroup& group;
  std::atomic<int> state{kServing};
  std::atomic<SteadyClock::rep> handlerSince{0};
  std::atomic<int> start{kHold};
  bool finished = false;  // under threadsMutex
  std::thread thread;
};

// The runner of the calling thread, for the handlers it runs.
thread_local Runner* tlsRunner = nullptr;

// A share of the connections with its own I/O context, run by one thread at a time. A runner that was
// replaced inside a handler touches nothing of the group until that handler has returned; then it
// takes the group back when the group's thread is inside a handler, or else posts its reply to the
// group and waits as a spare until that reply is taken up.
struct IoGroup {
  net::io_context ioc;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  Runner* current = nullptr;    // under threadsMutex
  std::vector<Runner*> spares;  // under threadsMutex
};

struct Listener {
  explicit Listener(net::io_context& ioc) : acceptor(ioc) {}
  tcp::acceptor acceptor;
};

}  // namespace

struct AlpacaHttpServer::Impl : LongWaitOwner {
  Impl(Handler h, std::stop_token s) : handler(std::move(h)), stopping(std::move(s)) {}

  void Accept(Listener& listener);
  void OnAccepted(Listener& listener, IoGroup& group, error_code ec, tcp::socket socket);
  // Another serving group for a connection accepted for chosen, when chosen's thread is inside a
  // handler and another's is not; null otherwise.
  IoGroup* GroupNotHeld(IoGroup& chosen);
  void Remove(Session* session) {
    std::lock_guard lock(sessionsMutex);
    sessions.erase(session);
    if (sessions.empty()) sessionsChanged.notify_all();
  }
  // Asks every open connection to run f on its group's thread.
  void ForEachSession(void (Session::*f)());
  bool WaitNoSessions(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(sessionsMutex);
    return sessionsChanged.wait_until(lock, deadline, [&] { return sessions.empty(); });
  }

  // A thread for the group, made before anything is published (under threadsMutex); throws what the
  // thread's creation threw. The caller publishes it and releases it.
  std::unique_ptr<Runner> MakeRunner(IoGroup& group);
  void RunnerBody(Runner& runner);
  // Gives the group of a runner inside a handler to a spare or a new thread; the runner goes on with its
  // handler alone. False when it stays the group's thread (no thread could be had, or the handler
  // returned meanwhile). Under threadsMutex.
  bool HandOff(Runner& runner);
  // A replaced runner's handler has returned. True when the runner became its group's thread again
  // (the group's thread was inside a handler, which now goes on alone); otherwise its reply is to be
  // posted to the group and the runner waits in WaitAsSpare, a spare for the group unless the host
  // is stopping.
  bool ResumeAfterWait(Runner& runner);
  // Returns once the spare has been taken as its group's thread or is not needed any more.
  static void WaitAsSpare(Runner& runner);
  // The reply of a spare is being written: the spare ends, unless it has been taken meanwhile.
  void LetSpareGo(IoGroup& group, Runner* spare);
  // Hands off every group whose thread has been inside one handler too long (a wait the handler did not
  // announce); true while some group's thread is inside a handler.
  bool ReplaceWaitingRunners();
  // Joins the runners that were handed off and have ended.
  void Reap();
  // The watchdog ticks only while a handler runs; a handler that begins while it sleeps wakes it.
  void Watch();
  void WakeWatchdog() {
    if (watchdogAsleep.exchange(false)) net::post(groups.front()->ioc, [this] { Watch(); });
  }
  // The read time-outs are swept only while connections are open (on the first group's thread).
  void Sweep();

  // A wait announced by a handler: its group goes to another thread at once, or, with too many
  // handlers waiting already, the wait is refused.
  void BeginLongWait() override;
  std::stop_token Stopping() const override { return stopping; }

  Handler handler;
  std::stop_token stopping;
  // Declared before the I/O contexts: connections that a context still holds at its end take
  // themselves off this table.
  mutable std::mutex sessionsMutex;
  std::condition_variable sessionsChanged;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::atomic<bool> closing{false};  // set under sessionsMutex

  // The first group accepts, sweeps and watches; the others serve the connections.
  std::vector<std::unique_ptr<IoGroup>> groups;
  std::size_t nextGroup = 0;  // on the first group's thread
  std::vector<std::unique_ptr<Listener>> listeners;
  std::optional<net::steady_timer> sweeper;
  bool sweeping = false;  // on the first group's thread
  std::optional<net::steady_timer> watchdog;
  std::atomic<bool> watchdogAsleep{true};
  std::mutex threadsMutex;
  std::condition_variable runnerEnded;
  // Every runner that has not been joined; ended ones that were handed off are joined as they end,
  // the rest by the stop.
  std::vector<std::unique_ptr<Runner>> runners;
  std::size_t waitingHandlers = 0;  // handed-off runners still inside their handler; under threadsMutex
  ThreadStartBackoff threadStarts;  // under threadsMutex
  bool started = false;
  bool stopped = false;
};

namespace {

// One connection. Everything it does runs on its group's thread, its handler included, one step at a
// time: it has one read or write under way at most, and the time-outs and the stop reach it through
// the same thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(AlpacaHttpServer::Impl& server, tcp::socket socket)
      : server_(server), executor_(socket.get_executor()), socket_(std::move(socket)) {}
  ~Session() { server_.Remove(this); }

  void Start() {
    net::dispatch(executor_, [self = shared_from_this()] { self->ReadHeader(); });
  }

  // A stop: a connection that waits for a request with nothing of one come, or lingers after its last
  // reply, is closed at once; one whose request has come (even one its group's thread has not read yet,
  // being held in another connection's handler) or is being answered closes after its reply.
  void CloseIfIdle() {
    if (state_ == State::Lingering || (state_ == State::Reading && !RequestArriving())) Close();
  }
  void CloseNow() { Close(); }
  // The read time-out: a connection that has waited for (the rest of) a request, or for the client to
  // close after the last reply, longer than it may.
  void CloseIfStale() {
    if (state_ != State::Reading && state_ != State::Lingering) return;
    const auto limit = state_ == State::Lingering ? kLingerTime : AlpacaHttpServer::kReadTimeout;
    if (SteadyClock::now() - since_ > limit) Close();
  }
  // The group's executor; fixed for the connection's life, so any thread may read it.
  const net::any_io_executor& Executor() const { return executor_; }

 private:
  enum class State { Reading, Handling, Writing, Lingering, Closed };

  void ReadHeader() {
    if (server_.closing.load() && !RequestArriving()) return Close();
    state_ = State::Reading;
    since_ = SteadyClock::now();
    body_.reset();
    header_.emplace();
    header_->header_limit(static_cast<std::uint32_t>(AlpacaHttpServer::kHeaderLimit));
    // The body's size is judged once the header is in (a body beyond the limit is answered, not read).
    // No limit is the largest one: this parser compares a length with an empty limit as larger.
    header_->body_limit(std::numeric_limits<std::uint64_t>::max());
    http::async_read_header(socket_, buffer_, *header_,
                            [self = shared_from_this()](error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  void OnHeader(error_code ec) {
    if (state_ == State::Closed) return;
    if (ec) {
      // A malformed request or an over-long header gets a refusal; anything else (the client went, a
      // time-out, a stop) just ends the connection.
      if (ec == http::error::header_limit) return Refuse(431);
      if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
          ec != http::error::end_of_stream && ec != http::error::partial_message)
        return Refuse(400);
      return Close();
    }
    const auto length = header_->content_length();
    if (length && *length > kFormBodyLimit) return Handle(false, true);
    if (header_->is_done()) return Handle(false, false);
    body_.emplace(std::move(*header_));
    body_->body_limit(kFormBodyLimit);
    const auto& request = body_->get();
    auto expect = request.find(http::field::expect);
    if (expect != request.end() && platform::EqualsIgnoreAsciiCase(expect->value(), "100-continue")) {
      auto reply = std::make_shared<http::response<http::empty_body>>(http::status::continue_, request.version());
      http::async_write(socket_, *reply, [self = shared_from_this(), reply](error_code writeEc, std::size_t) {
        if (self->state_ == State::Closed) return;
        if (writeEc) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(socket_, buffer_, *body_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (self->state_ == State::Closed) return;
      if (ec == http::error::body_limit) return self->Handle(true, true);
      if (ec) return self->Close();
      self->Handle(true, false);
    });
  }

  // Part of a request is here, read or still in the socket.
  bool RequestArriving() {
    if (buffer_.size() > 0) return true;
    error_code ec;
    return socket_.available(ec) > 0 && !ec;
  }

  // Runs the handler for the request just read and writes its reply. A body too large to read is not
  // read: the request is answered and the connection closed after the reply. A request read once the
  // host stops is answered too: its handler sees the stop (a device member refuses to start then).
  void Handle(bool hasBody, bool bodyTooLarge) {
    state_ = State::Handling;
    const auto& request = hasBody ? static_cast<const http::request_header<>&>(body_->get())
                                  : static_cast<const http::request_header<>&>(header_->get());
    AlpacaHttpContext context;
    context.Method = std::string(request.method_string());
    const std::string_view target = request.target();
    const auto question = target.find('?');
    context.RawPath = std::string(target.substr(0, question));
    context.Path = PercentDecode(context.RawPath, false);
    if (question != std::string_view::npos) context.QueryString = std::string(target.substr(question + 1));
    context.Headers.reserve(static_cast<std::size_t>(std::distance(request.begin(), request.end())));
    for (const auto& field : request) context.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    context.Stopping = server_.stopping;
    if (bodyTooLarge) {
      context.BodyReader = []() -> std::string { throw std::runtime_error("The request body is too large."); };
    } else if (hasBody) {
      context.BodyReader = [body = std::make_shared<std::string>(std::move(body_->get().body()))] {
        return std::move(*body);
      };
    }
    version_ = request.version();
    head_ = request.method() == http::verb::head;
    keepAlive_ = (hasBody ? body_->get().keep_alive() : header_->get().keep_alive()) && !bodyTooLarge;
    unreadInput_ = bodyTooLarge;
    header_.reset();
    body_.reset();

    AlpacaResult result;
    Runner& runner = *tlsRunner;
    runner.handlerSince.store(SteadyClock::now().time_since_epoch().count());
    runner.state.store(kInHandler);
    if (server_.watchdogAsleep.load()) server_.WakeWatchdog();
    try {
      result = server_.handler(context);
    } catch (...) {
      // An unexpected failure of a handler: the server's bare error reply.
      result = AlpacaResult{500, std::string(), std::string()};
    }
    int inHandler = kInHandler;
    if (runner.state.compare_exchange_strong(inHandler, kServing)) return Write(std::move(result));
    // The group has another thread by now. Should that one be inside a handler (one whose wait got no
    // thread, say), a reply posted to it would wait for that handler: this thread takes the group back
    // and writes at once instead.
    if (server_.ResumeAfterWait(runner)) return Write(std::move(result));
    net::post(executor_, [self = shared_from_this(), result = std::move(result), group = &runner.group,
                          spare = &runner]() mutable {
      self->server_.LetSpareGo(*group, spare);
      self->Write(std::move(result));
    });
    // Until the reply is taken up, this thread is at hand should the group's thread begin a wait.
    AlpacaHttpServer::Impl::WaitAsSpare(runner);
  }

  void Refuse(int status) {
    state_ = State::Handling;
    version_ = 11;
    head_ = false;
    keepAlive_ = false;
    unreadInput_ = true;
    Write(AlpacaResult{status, std::string(), std::string()});
  }

  void Write(AlpacaResult result) {
    if (state_ == State::Closed) return;
    state_ = State::Writing;
    const bool keepAlive = keepAlive_ && !server_.closing.load();
    FormatReply(result, keepAlive);
    // A reply nearly always fits the socket's buffer: sent here, the connection goes straight on to its
    // next read, without a completion queued to the group's I/O context (each such costs the thread one
    // more poll of its descriptors before it may sleep). What does not fit is written by the context.
    std::size_t sent = 0;
    error_code ec;
    if (socket_.non_blocking()) {
      sent = socket_.send(net::buffer(reply_), 0, ec);
      if (ec == net::error::would_block || ec == net::error::try_again) ec = {};
      if (ec || sent == reply_.size()) return Written(ec, keepAlive);
    }
    net::async_write(socket_, net::buffer(reply_) + sent, [self = shared_from_this(), keepAlive](error_code writeEc, std::size_t) {
      self->Written(writeEc, keepAlive);
    });
  }

  void Written(error_code ec, bool keepAlive) {
    if (reply_.capacity() > kKeptReplyBuffer) std::string().swap(reply_);
    if (state_ == State::Closed) return;
    if (ec) return Close();
    if (server_.closing.load()) return Close();
    if (keepAlive) return ReadHeader();
    if (unreadInput_) return Linger();
    Close();
  }

  // Status line, fields and body in one piece, as the HTTP library would write them, into a buffer the
  // connection keeps, so a reply costs one send and no allocation once the buffer has grown.
  void FormatReply(const AlpacaResult& result, bool keepAlive) {
    const auto status = http::int_to_status(static_cast<unsigned>(result.Status));
    reply_.clear();
    reply_ += "HTTP/";
    reply_ += static_cast<char>('0' + version_ / 10 % 10);
    reply_ += '.';
    reply_ += static_cast<char>('0' + version_ % 10);
    reply_ += ' ';
    AppendNumber(reply_, static_cast<unsigned>(result.Status));
    reply_ += ' ';
    const auto reason = http::obsolete_reason(status);
    reply_.append(reason.data(), reason.size());
    reply_ += "\r\n";
    if (!result.ContentType.empty()) {
      reply_ += "Content-Type: ";
      reply_ += result.ContentType;
      reply_ += "\r\n";
    }
    if (version_ >= 11 && !keepAlive) reply_ += "Connection: close\r\n";
    if (version_ < 11 && keepAlive) reply_ += "Connection: keep-alive\r\n";
    // Informational, "no content" and "not modified" replies carry no body and no length.
    const bool bodiless = http::to_status_class(status) == http::status_class::informational ||
                          status == http::status::no_content || status == http::status::not_modified;
    if (!bodiless) {
      reply_ += "Content-Length: ";
      AppendNumber(reply_, result.Body.size());
      reply_ += "\r\n";
    }
    reply_ += "\r\n";
    if (!head_ && !bodiless) reply_ += result.Body;
  }

  static void AppendNumber(std::string& out, std::size_t value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
  }

  // The last reply is out while the client may still be sending: no more is sent, and what comes is
  // read and dropped until the client closes its side, so the reply is not lost to a reset.
  void Linger() {
    state_ = State::Lingering;
    since_ = SteadyClock::now();
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Close();
    DropInput();
  }
  void DropInput() {
    socket_.async_read_some(net::buffer(drop_), [self = shared_from_this()](error_code ec, std::size_t) {
      if (self->state_ == State::Closed) return;
      if (ec) return self->Close();
      self->DropInput();
    });
  }

  void Close() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

  AlpacaHttpServer::Impl& server_;
  const net::any_io_executor executor_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> header_;
  std::optional<http::request_parser<http::string_body>> body_;
  std::string reply_;
  std::array<char, 4096> drop_{};
  State state_ = State::Reading;
  SteadyClock::time_point since_ = SteadyClock::now();
  unsigned version_ = 11;
  bool head_ = false;
  bool keepAlive_ = true;
  // The client may still be sending what was not read (a body too large, a malformed request): after
  // the last reply the connection lingers instead of closing at once.
  bool unreadInput_ = false;
};

}  // namespace

std::atomic<std::int64_t>& AlpacaHttpServer::BlockedHandlerTimeMs() {
  static std::atomic<std::int64_t> ms{kBlockedHandlerTime.count()};
  return ms;
}

std::size_t AlpacaHttpServer::ServingGroupCount() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, kGroupsLimit);
}

std::atomic<int>& AlpacaHttpServer::RefusedThreadStartsForTesting() {
  static std::atomic<int> count{0};
  return count;
}

std::atomic<std::size_t>& AlpacaHttpServer::WaitingHandlersLimit() {
  static std::atomic<std::size_t> limit{kMaxWaitingHandlers};
  return limit;
}

std::unique_ptr<Runner> AlpacaHttpServer::Impl::MakeRunner(IoGroup& group) {
  auto runner = std::make_unique<Runner>(group);
  auto& refused = AlpacaHttpServer::RefusedThreadStartsForTesting();
  for (int left = refused.load(); left > 0;)
    if (refused.compare_exchange_weak(left, left - 1))
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
  runner->thread = std::thread([this, r = runner.get()] { RunnerBody(*r); });
  return runner;
}

void AlpacaHttpServer::Impl::RunnerBody(Runner& runner) {
  runner.start.wait(kHold);
  // Never published: its maker joins it (holding threadsMutex).
  if (runner.start.load() == kQuit) return;
  {
    tlsRunner = &runner;
    SetLongWaitOwner(this);
    auto& ioc = runner.group.ioc;
    // A handler that throws leaves run_one(); the thread goes on serving.
    for (bool ended = false; !ended;) {
      Fundamentals::RunReported([&] {
        while (runner.state.load() != kReplaced && ioc.run_one() != 0) {
        }
        ended = true;
      });
    }
  }
  const bool handedOff = runner.state.load() == kReplaced;
  {
    std::lock_guard lock(threadsMutex);
    runner.finished = true;
  }
  runnerEnded.notify_all();
  // The first group joins it (at a stop, the stop does).
  if (handedOff) net::post(groups.front()->ioc, [this] { Reap(); });
}

bool AlpacaHttpServer::Impl::HandOff(Runner& runner) {
  IoGroup& group = runner.group;
  Runner* next = group.spares.empty() ? nullptr : group.spares.back();
  std::unique_ptr<Runner> fresh;
  if (!next) {
    const std::int64_t now = SteadyMilliseconds();
    // After a refusal the system is not asked again at once: the watchdog tries again after the pause.
    if (!threadStarts.MayTry(now)) return false;
    std::optional<std::string> line;
    try {
      fresh = MakeRunner(group);
      line = threadStarts.Started(now);
    } catch (const std::exception& e) {
      // Everything stays as it was: the waiting handler keeps its group, which is served after it.
      line = threadStarts.Refused(now, e.what());
    }
    if (line) Fundamentals::WriteLog(*line);
    if (!fresh) return false;
    next = fresh.get();
  }
  // The handler may return at this very moment: then it keeps its group and writes its reply itself.
  int inHandler = kInHandler;
  if (!runner.state.compare_exchange_strong(inHandler, kReplaced)) {
    if (fresh) {
      fresh->Release(kQuit);
      fresh->thread.join();
    }
    return false;
  }
  ++waitingHandlers;
  if (!fresh) group.spares.pop_back();
  next->state.store(kServing);
  group.current = next;
  next->Release(kRun);
  if (fresh) runners.push_back(std::move(fresh));
  return true;
}

bool AlpacaHttpServer::Impl::ResumeAfterWait(Runner& runner) {
  std::lock_guard lock(threadsMutex);
  --waitingHandlers;
  if (closing.load()) {
    runner.start.store(kQuit);
    return false;
  }
  IoGroup& group = runner.group;
  // The group's thread inside a handler goes on with it alone, as if it had been handed off.
  int inHandler = kInHandler;
  if (group.current->state.compare_exchange_strong(inHandler, kReplaced)) {
    ++waitingHandlers;
    runner.state.store(kServing);
    group.current = &runner;
    return true;
  }
  runner.start.store(kHold);
  group.spares.push_back(&runner);
  return false;
}

void AlpacaHttpServer::Impl::WaitAsSpare(Runner& runner) { runner.start.wait(kHold); }

void AlpacaHttpServer::Impl::LetSpareGo(IoGroup& group, Runner* spare) {
  std::lock_guard lock(threadsMutex);
  // A spare that was taken meanwhile is the group's thread now (it may be the one running this).
  const auto at = std::find(group.spares.begin(), group.spares.end(), spare);
  if (at == group.spares.end()) return;
  group.spares.erase(at);
  spare->Release(kQuit);
}

void AlpacaHttpServer::Impl::BeginLongWait() {
  Runner* runner = tlsRunner;
  // Only a group's own thread inside a handler holds others up; one handed off already holds nobody.
  if (!runner || runner->state.load() != kInHandler) return;
  std::lock_guard lock(threadsMutex);
  // At a stop every wait ends at once on the stop token; the watchdog may have handed it off meanwhile.
  if (closing.load() || runner->state.load() != kInHandler) return;
  const std::size_t limit = AlpacaHttpServer::WaitingHandlersLimit().load();
  if (waitingHandlers >= limit)
    throw LongWaitError("The Alpaca server has " + std::to_string(limit) +
                        " requests waiting already; try this request again later.");
  HandOff(*runner);
}

bool AlpacaHttpServer::Impl::ReplaceWaitingRunners() {
  const auto now = SteadyClock::now().time_since_epoch().count();
  const auto limit =
      std::chrono::duration_cast<SteadyClock::duration>(std::chrono::milliseconds(AlpacaHttpServer::BlockedHandlerTimeMs().load()))
          .count();
  std::lock_guard lock(threadsMutex);
  // At a stop the runners end group by group and are joined by the stop.
  if (closing.load()) return false;
  bool busy = false;
  for (std::size_t i = 1; i < groups.size(); ++i) {
    Runner& runner = *groups[i]->current;
    if (runner.state.load() != kInHandler) continue;
    busy = true;
    if (now - runner.handlerSince.load() < limit) continue;
    // Beyond the limit a handler that did not announce its wait keeps its group until it returns.
    if (waitingHandlers >= AlpacaHttpServer::WaitingHandlersLimit().load()) continue;
    HandOff(runner);
  }
  return busy;
}

void AlpacaHttpServer::Impl::Reap() {
  std::vector<std::unique_ptr<Runner>> ended;
  {
    std::lock_guard lock(threadsMutex);
    if (closing.load()) return;
    for (auto& runner : runners)
      if (runner->finished && runner->state.load() == kReplaced) ended.push_back(std::move(runner));
    std::erase(runners, nullptr);
  }
  for (auto& runner : ended) runner->thread.join();
}

void AlpacaHttpServer::Impl::Watch() {
  // Twice per blocked-handler time, so a waiting handler is noticed within one and a half of it.
  watchdog->expires_after(std::chrono::milliseconds(std::max<std::int64_t>(1, AlpacaHttpServer::BlockedHandlerTimeMs().load() / 2)));
  watchdog->async_wait([this](error_code ec) {
    if (ec) return;
    if (ReplaceWaitingRunners()) return Watch();
    // No handler runs: sleep until one begins. A handler that began before the flag was set is seen
    // by the check after it; one that begins after it sees the flag.
    watchdogAsleep.store(true);
    bool busy = false;
    {
      std::lock_guard lock(threadsMutex);
      for (std::size_t i = 1; i < groups.size(); ++i) busy = busy || groups[i]->current->state.load() == kInHandler;
    }
    if (busy && watchdogAsleep.exchange(false)) Watch();
  });
}

void AlpacaHttpServer::Impl::Sweep() {
  sweeper->expires_after(kSweepInterval);
  sweeper->async_wait([this](error_code ec) {
    if (ec) return;
    ForEachSession(&Session::CloseIfStale);
    bool open = false;
    {
      std::lock_guard lock(sessionsMutex);
      open = !sessions.empty();
    }
    // Connections are accepted on this thread, which arms the sweep again for the next one.
    sweeping = open;
    if (open) Sweep();
  });
}

void AlpacaHttpServer::Impl::Accept(Listener& listener) {
  // The first group accepts (and sweeps and watches); the others serve, in turn.
  IoGroup& group = *groups[1 + nextGroup++ % (groups.size() - 1)];
  listener.acceptor.async_accept(group.ioc, [this, &listener, &group](error_code ec, tcp::socket socket) {
    OnAccepted(listener, group, ec, std::move(socket));
  });
}

IoGroup* AlpacaHttpServer::Impl::GroupNotHeld(IoGroup& chosen) {
  std::lock_guard lock(threadsMutex);
  if (chosen.current->state.load() != kInHandler) return nullptr;
  const std::size_t serving = groups.size() - 1;
  for (std::size_t i = 0; i < serving; ++i) {
    IoGroup& other = *groups[1 + (nextGroup + i) % serving];
    if (other.current->state.load() != kInHandler) return &other;
  }
  return nullptr;
}

void AlpacaHttpServer::Impl::OnAccepted(Listener& listener, IoGroup& group, error_code ec, tcp::socket socket) {
  if (ec == net::error::operation_aborted || !listener.acceptor.is_open()) return;
  if (ec) {
    // Out of descriptors or memory for a moment: try again shortly.
    auto pause = std::make_shared<net::steady_timer>(groups.front()->ioc, kAcceptRetryPause);
    pause->async_wait([this, &listener, pause](error_code waitEc) {
      if (!waitEc && listener.acceptor.is_open()) Accept(listener);
    });
    return;
  }
  // The group the accept was made for has its thread inside a handler now (one that waits without a
  // thread of its own, or a slow one): the connection goes to a group that can read it at once.
  if (IoGroup* other = GroupNotHeld(group)) {
    error_code moveEc;
    const auto protocol = socket.local_endpoint(moveEc).protocol();
    if (!moveEc) {
      const auto fd = socket.release(moveEc);
      if (moveEc) return Accept(listener);  // the socket is closed; the client sees the connection end
      tcp::socket moved(other->ioc);
      moved.assign(protocol, fd, moveEc);
      if (moveEc) {
        ::close(fd);
        return Accept(listener);
      }
      socket = std::move(moved);
    }
  }
  error_code optionEc;
  // A reply goes out in one write, which should not wait for the client's acknowledgement of the last.
  socket.set_option(tcp::no_delay(true), optionEc);
  // Writes from the connection's own thread never block it (a connection that refuses this is
  // written through the I/O context alone).
  socket.non_blocking(true, optionEc);
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(sessionsMutex);
    if (!closing.load()) {
      session = std::make_shared<Session>(*this, std::move(socket));
      sessions.emplace(session.get(), session);
    }
  }
  if (session) {
    session->Start();
    if (!sweeping) {
      sweeping = true;
      Sweep();
    }
  }
  Accept(listener);
}

void AlpacaHttpServer::Impl::ForEachSession(void (Session::*f)()) {
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(sessionsMutex);
    for (auto& [raw, weak] : sessions)
      if (auto session = weak.lock()) open.push_back(std::move(session));
  }
  for (auto& session : open) net::post(session->Executor(), [session, f] { (session.get()->*f)(); });
}

AlpacaHttpServer::AlpacaHttpServer(Handler handler, std::stop_token stopping)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(stopping))) {
  const std::size_t count = ServingGroupCount();
  for (std::size_t i = 0; i <= count; ++i) impl_->groups.push_back(std::make_unique<IoGroup>());
}

AlpacaHttpServer::~AlpacaHttpServer() { Stop(); }

void AlpacaHttpServer::Listen(const std::string& host, int port, const std::string& url) {
  auto fail = [&](const error_code& ec) {
    throw std::runtime_error("Failed to listen on " + url + ": " + ec.message() + ".");
  };
  error_code ec;
  const auto address = net::ip::make_address(host, ec);
  if (ec) fail(ec);
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  auto listener = std::make_unique<Listener>(impl_->groups.front()->ioc);
  listener->acceptor.open(endpoint.protocol(), ec);
  if (ec) fail(ec);
  // Address reuse only (a port in TIME_WAIT may be bound again); a second server on a port that is
  // listened on must fail, so no port sharing.
  listener->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (ec) fail(ec);
  listener->acceptor.bind(endpoint, ec);
  if (ec) fail(ec);
  listener->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) fail(ec);
  impl_->listeners.push_back(std::move(listener));
}

net::io_context& AlpacaHttpServer::AcceptingContext() { return impl_->groups.front()->ioc; }

void AlpacaHttpServer::Start() {
  auto& impl = *impl_;
  if (impl.started) return;
  impl.started = true;
  for (auto& group : impl.groups) group->work.emplace(group->ioc.get_executor());
  {
    // Every thread is there before the first connection is taken; one that cannot be made fails the
    // start (the stop joins those made).
    std::lock_guard lock(impl.threadsMutex);
    std::vector<std::unique_ptr<Runner>> made;
    try {
      for (auto& group : impl.groups) made.push_back(impl.MakeRunner(*group));
    } catch (...) {
      for (auto& runner : made) {
        runner->Release(kQuit);
        runner->thread.join();
      }
      throw;
    }
    for (auto& runner : made) {
      runner->group.current = runner.get();
      runner->Release(kRun);
      impl.runners.push_back(std::move(runner));
    }
  }
  auto& first = impl.groups.front()->ioc;
  // Before the first connection, which arms them.
  impl.sweeper.emplace(first);
  impl.watchdog.emplace(first);
  for (auto& listener : impl.listeners) {
    // Several accepts wait at once, so a burst of clients is taken in one wake-up.
    net::post(first, [&impl, l = listener.get()] {
      for (int i = 0; i < kPendingAccepts; ++i) impl.Accept(*l);
    });
  }
}

void AlpacaHttpServer::Stop() {
  auto& impl = *impl_;
  if (impl.stopped) return;
  impl.stopped = true;
  const auto begin = SteadyClock::now();
  {
    std::lock_guard lock(impl.sessionsMutex);
    impl.closing.store(true);
  }
  {
    // Spares are not needed at a stop; their replies are written by their groups' threads.
    std::lock_guard lock(impl.threadsMutex);
    for (auto& group : impl.groups) {
      for (Runner* spare : group->spares) spare->Release(kQuit);
      group->spares.clear();
    }
  }
  for (auto& listener : impl.listeners) {
    net::post(impl.groups.front()->ioc, [l = listener.get()] {
      error_code ec;
      l->acceptor.close(ec);
    });
  }
  impl.ForEachSession(&Session::CloseIfIdle);
  if (!impl.WaitNoSessions(begin + kStopRepliesWait)) {
    // A reply still in progress after this long (a member that does not watch the stop, or a client
    // that does not read) loses its connection.
    impl.ForEachSession(&Session::CloseNow);
    impl.WaitNoSessions(SteadyClock::now() + kStopFinalWait);
  }
  for (auto& group : impl.groups) {
    group->work.reset();
    group->ioc.stop();
  }
  // A thread inside a handler ends with it; only threads that were made are here.
  std::vector<std::unique_ptr<Runner>> runners;
  {
    std::unique_lock lock(impl.threadsMutex);
    const auto allEnded = [&] {
      return std::all_of(impl.runners.begin(), impl.runners.end(), [](const auto& r) { return r->finished; });
    };
    if (!impl.runnerEnded.wait_until(lock, SteadyClock::now() + kStopThreadsWait, allEnded)) {
      std::size_t inHandlers = 0;
      for (const auto& r : impl.runners) inHandlers += r->finished ? 0 : 1;
      Fundamentals::WriteLog("The Alpaca server is stopping while " + std::to_string(inHandlers) +
                             " request(s) have not ended; waiting for them.");
    }
    runners.swap(impl.runners);
  }
  for (auto& runner : runners) runner->thread.join();
}

}  // namespace astrovane::alpaca
