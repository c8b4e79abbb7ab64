/*
 * Terminates TLS on a loopback socket and answers with what the test's handler returns. The
 * constructor binds the port and starts the accept thread; AcceptLoop gives each connection a
 * thread that runs Serve from handshake to close. The mutex guards the open descriptors and the
 * thread list, which the destructor uses to break blocked reads and then join. The handler runs on
 * the connection threads, so several may call it at once, and it must not throw, as nothing
 * catches there.
 */
#pragma once
// An HTTPS server on 127.0.0.1 at a free port, for tests of clients: one request per connection, each
// connection on a thread of its own, so a reply that waits holds up no other. Needs Boost (headers) and
// OpenSSL.
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace astrovane::testing {

struct HttpsTestRequest {
  std::string Target;
  std::string UserAgent;
};

struct HttpsTestReply {
  int Status = 200;
  std::string ContentType = "text/html";
  std::string Body;
  std::string Location;  // sent when not empty
};

class LoopbackHttpsServer {
 public:
  using Handler = std::function<HttpsTestReply(const HttpsTestRequest&)>;

  LoopbackHttpsServer(const std::string& certificateFile, const std::string& keyFile, Handler handler)
      : handler_(std::move(handler)), tls_(boost::asio::ssl::context::tls_server), acceptor_(io_) {
    namespace net = boost::asio;
    tls_.use_certificate_chain_file(certificateFile);
    tls_.use_private_key_file(keyFile, net::ssl::context::pem);
    // Port 0 lets the system choose a free one; the choice is read back from the acceptor after
    // bind.
    const net::ip::tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    listening_ = acceptor_.native_handle();
    // Started last, when the port and descriptor are set. Clients may connect before the first
    // accept, since the socket already listens.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
  }

  // Ends the accept loop and every connection, and joins their threads.
  ~LoopbackHttpsServer() {
    // Set before the wake-up, so that AcceptLoop sees it when accept returns.
    stopping_.store(true);
    ::shutdown(listening_, SHUT_RDWR);  // wakes the blocked accept
    // Joined first: after this no new connection can be added to the lists below.
    acceptThread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
      threads.swap(threads_);
    }
    // Joined without the lock, because Serve takes it at its end. A handler that still waits must
    // be released by the test beforehand; shutting its socket does not end it.
    for (auto& thread : threads) thread.join();
  }

  int Port() const { return port_; }

 private:
  void AcceptLoop() {
    for (;;) {
      auto socket = std::make_shared<boost::asio::ip::tcp::socket>(io_);
      boost::system::error_code ec;
      acceptor_.accept(*socket, ec);
      if (stopping_.load()) return;
      if (ec) continue;
      // Held until the thread is listed too: a connection that ends at once waits in Serve to
      // erase its descriptor until it has been added.
      std::lock_guard lock(mutex_);
      open_.push_back(socket->native_handle());
      threads_.emplace_back([this, socket] { Serve(*socket); });
    }
  }

  void Serve(boost::asio::ip::tcp::socket& socket) {
    namespace http = boost::beast::http;
    boost::system::error_code ec;
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> stream(socket, tls_);
    stream.handshake(boost::asio::ssl::stream_base::server, ec);
    if (!ec) {
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> request;
      http::read(stream, buffer, request, ec);
      if (!ec) {
        HttpsTestRequest in;
        in.Target = std::string(request.target());
        if (auto agent = request.find(http::field::user_agent); agent != request.end())
          in.UserAgent = std::string(agent->value());
        const HttpsTestReply out = handler_(in);
        http::response<http::string_body> reply;
        reply.version(request.version());
        reply.result(static_cast<unsigned>(out.Status));
        reply.set(http::field::content_type, out.ContentType);
        if (!out.Location.empty()) reply.set(http::field::location, out.Location);
        reply.body() = out.Body;
        reply.keep_alive(false);
        // Sets the content length from the body, so it comes after the body is filled in.
        reply.prepare_payload();
        http::write(stream, reply, ec);
      }
    }
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    // Erased and closed under one lock, so the destructor cannot shut down a descriptor number
    // that the system has already given to something else.
    std::lock_guard lock(mutex_);
    std::erase(open_, socket.native_handle());
    socket.close(ec);
  }

  Handler handler_;
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  int port_ = 0;
  int listening_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::vector<int> open_;
  std::vector<std::thread> threads_;
};

}  // namespace astrovane::testing
