#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "alpaca/server/AlpacaHttp.h"

// The HTTP/1.1 transport of the host: asynchronous connections on a small pool of threads. A handler
// runs on the thread that read its request; while every thread of the pool is inside a handler, another
// thread joins, so a member that waits minutes (a park) holds one thread and no other connection.
namespace astrovane::alpaca {

class AlpacaHttpServer {
 public:
  // Runs for every request that was read whole; what it answers is written back.
  using Handler = std::function<AlpacaResult(AlpacaHttpContext& context)>;

  // Connections are shared out over groups, one per core (at least 2, at most this many), each with
  // its own I/O context and threads; one more group accepts them.
  static constexpr std::size_t kGroupsLimit = 8;
  // Threads are added while every one is inside a handler, up to this many; requests beyond wait their
  // turn.
  static constexpr std::size_t kMaxThreads = 128;
  // The request line and the header fields together.
  static constexpr std::size_t kHeaderLimit = 32 * 1024;
  // An idle kept-alive connection, and a request that is being sent, are given this long.
  static constexpr auto kReadTimeout = std::chrono::seconds(120);
  // At a stop, replies in progress are given this long before every connection is closed.
  static constexpr auto kStopRepliesWait = std::chrono::milliseconds(1200);

  // stopping reaches every request's context.
  AlpacaHttpServer(Handler handler, std::stop_token stopping);
  AlpacaHttpServer(const AlpacaHttpServer&) = delete;
  AlpacaHttpServer& operator=(const AlpacaHttpServer&) = delete;
  ~AlpacaHttpServer();

  // Binds and listens on an address literal and port (address reuse only); throws std::runtime_error
  // "Failed to listen on <url>: <reason>." when that cannot be had.
  void Listen(const std::string& host, int port, const std::string& url);
  // Accepts and serves from now on.
  void Start();
  // Stops accepting and closes idle connections at once; replies in progress are written (their
  // members see the stop) and their connections closed after them; whatever is left after
  // kStopRepliesWait is closed. Returns once every thread of the server has ended.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace astrovane::alpaca
