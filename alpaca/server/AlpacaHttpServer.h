#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "alpaca/server/AlpacaHttp.h"

namespace boost::asio {
class io_context;
}

// The HTTP/1.1 transport of the host. Connections are shared out over groups, each an I/O context run by
// one thread; a connection is served on its group's thread from its first read to its last reply, and
// handlers run inline there, so a fast request costs no hand-off between threads. A handler that is
// about to wait (a device's reply, a park, a slew, a move gate: the waits of core/LongWait.h) gives its
// group to a new thread first and goes on with its own connection alone; with kMaxWaitingHandlers
// waiting already, a new wait is refused with an Alpaca error instead. A watchdog, awake only while a
// handler runs, does the same for a handler inside one call longer than kBlockedHandlerTime. When its
// wait ends, such a thread writes its reply on its group at once: it takes the group back should the
// group's thread be inside a handler (a wait that the system refused a thread, say). A new connection
// is not given to a group whose thread is inside a handler while another group's is not.
namespace astrovane::alpaca {

class AlpacaHttpServer {
 public:
  // Runs for every request that was read whole; what it answers is written back.
  using Handler = std::function<AlpacaResult(AlpacaHttpContext& context)>;

  // Connections are shared out over groups, one per core (at least 2, at most this many); one more
  // group accepts them and runs the watchdog and the time-outs.
  static constexpr std::size_t kGroupsLimit = 8;
  // The groups that serve connections on this machine; consecutive connections go to them in turn.
  static std::size_t ServingGroupCount();
  // A handler inside for this long counts as waiting: its group goes to a new thread.
  static constexpr auto kBlockedHandlerTime = std::chrono::milliseconds(20);
  // The time in force, in milliseconds (kBlockedHandlerTime unless a test changed it).
  static std::atomic<std::int64_t>& BlockedHandlerTimeMs();
  // Handlers waiting at once, each on a thread of its own; beyond, a new wait is refused (and a group
  // whose handler waits unannounced keeps its requests until the handler returns).
  static constexpr std::size_t kMaxWaitingHandlers = 512;
  // The limit in force (kMaxWaitingHandlers unless a test changed it).
  static std::atomic<std::size_t>& WaitingHandlersLimit();
  // Tests: the next this many thread starts fail as a process limit makes them fail.
  static std::atomic<int>& RefusedThreadStartsForTesting();
  // The request line and the header fields together.
  static constexpr std::size_t kHeaderLimit = 32 * 1024;
  // An idle kept-alive connection, and a request that is being sent, are given this long.
  static constexpr auto kReadTimeout = std::chrono::seconds(120);
  // At a stop, replies in progress are given this long before every connection is closed.
  static constexpr auto kStopRepliesWait = std::chrono::milliseconds(1200);
  // Then the threads are given this long to end before the stop says which have not.
  static constexpr auto kStopThreadsWait = std::chrono::milliseconds(300);

  // stopping reaches every request's context.
  AlpacaHttpServer(Handler handler, std::stop_token stopping);
  AlpacaHttpServer(const AlpacaHttpServer&) = delete;
  AlpacaHttpServer& operator=(const AlpacaHttpServer&) = delete;
  ~AlpacaHttpServer();

  // Binds and listens on an address literal and port (address reuse only); throws std::runtime_error
  // "Failed to listen on <url>: <reason>." when that cannot be had.
  void Listen(const std::string& host, int port, const std::string& url);
  // The I/O context that accepts connections and runs the server's timers, for the host's other small
  // services (discovery): its thread runs from Start to Stop, and it never waits in a handler.
  boost::asio::io_context& AcceptingContext();
  // Accepts and serves from now on.
  void Start();
  // Stops accepting and closes idle connections at once; replies in progress are written (their
  // members' waits end on the stop) and their connections closed after them; a request that has come is
  // read and answered (the handler sees the stop), also one behind a group's waiting handler; whatever is
  // left after kStopRepliesWait is closed. Returns once every thread of the server that started has ended.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace astrovane::alpaca
