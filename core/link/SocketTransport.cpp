/*
 * Runs one IPv4 TCP connection for the exchange. The constructor creates the socket,
 * ConnectWithTimeout connects it, and Write and Receive work only while connected_ is set. A
 * time-out leaves connected_ alone, while a closed or broken connection clears it. The socket is
 * normally blocking and bounded by its send and receive time-outs; waits that must also watch a
 * cancel descriptor go through poll. Close is final for the object, since only the constructor
 * creates a socket.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/link/Transport.h"

namespace astrovane::Fundamentals {
namespace {
constexpr int kSocketBufferBytes = 10240;

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs. A value of 0
// gives a zero timeval, which these options take as no time limit.
void SetTimeoutOption(int fd, int option, int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}
}  // namespace

bool ParseIPv4(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

SocketTransport::SocketTransport(int timeoutMs) : timeoutMs_(timeoutMs) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd_ < 0) return;
  const int size = kSocketBufferBytes;
  // The buffer sizes are set before connecting, because TCP settles its window scaling during the
  // handshake.
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  SetTimeouts(timeoutMs);
}

SocketTransport::~SocketTransport() { Close(); }

void SocketTransport::SetTimeouts(int ms) {
  // Kept as well as set on the socket, because Receive computes its own deadline from it when a
  // cancel descriptor is given.
  timeoutMs_ = ms;
  if (fd_ < 0) return;
  SetTimeoutOption(fd_, SO_SNDTIMEO, ms);
  SetTimeoutOption(fd_, SO_RCVTIMEO, ms);
}

bool SocketTransport::ConnectWithTimeout(const std::string& address, int port, int timeoutMs, int cancelFd) {
  if (fd_ < 0 || port < 1 || port > 65535 || timeoutMs <= 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
  // Linux takes 0.0.0.0 for this machine; it stands for "no usable address" and must never connect.
  if (to.sin_addr.s_addr == htonl(INADDR_ANY)) return false;

  // The old flags are kept to restore blocking mode after the attempt; the plain send and recv
  // calls rely on it for their time-outs.
  const int flags = fcntl(fd_, F_GETFL, 0);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  bool ok = false;
  int rc;
  do {
    rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    // The connection can be complete at once, and then there is nothing to poll for.
    ok = true;
  } else if (errno == EINPROGRESS || errno == EALREADY || errno == EAGAIN) {
    pollfd p[2] = {{fd_, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
    int r;
    do {
      r = ::poll(p, cancelFd >= 0 ? 2 : 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    const bool cancelled = r > 0 && cancelFd >= 0 && (p[1].revents & POLLIN);
    if (r > 0 && !cancelled) {
      // A socket becomes writable after a failed connect too, so SO_ERROR decides: 0 means
      // connected, while a refused connection leaves its error code here.
      int pending = -1;
      socklen_t len = sizeof pending;
      ok = getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &len) == 0 && pending == 0;
    }
  }
  fcntl(fd_, F_SETFL, flags);  // blocking again; an error here changes nothing we rely on
  // After a failure or a cancel this is false while the descriptor stays open until Close.
  connected_ = ok;
  return ok;
}

int SocketTransport::Available() {
  if (fd_ < 0) return -1;
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0) return -1;
  return n;
}

bool SocketTransport::Write(std::string_view bytes) {
  if (fd_ < 0 || !connected_) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // EAGAIN means the send time-out ran out, and the connection still counts as usable; other
      // errors end it. In either case earlier rounds may already have sent part of the bytes.
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) connected_ = false;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void SocketTransport::DiscardStale(bool afterBadReply, std::span<std::uint8_t> scratch) {
  if (!afterBadReply) return;
  for (;;) {
    const int available = Available();
    if (available <= 0) break;
    // Limited to the scratch space: 700 waiting bytes with room for 256 go in rounds of 256, 256
    // and 188. With an empty scratch, Receive returns Ok with 0 bytes, and the test on r.bytes
    // ends the loop.
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(available), scratch.size());
    const ReadResult r = Receive(scratch.data(), take);
    if (r.status != ReadStatus::Ok || r.bytes == 0) break;
  }
}

ReadResult SocketTransport::Receive(std::uint8_t* buffer, std::size_t count, int cancelFd) {
  if (fd_ < 0 || !connected_) return {0, ReadStatus::Failed};
  if (count == 0) return {0, ReadStatus::Ok};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
  for (;;) {
    if (cancelFd >= 0) {
      // The receive time-out of the socket cannot watch the cancel descriptor: wait for both here.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()).count();
      if (left < 0) return {0, ReadStatus::TimedOut};
      pollfd p[2] = {{fd_, POLLIN, 0}, {cancelFd, POLLIN, 0}};
      const int r = ::poll(p, 2, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return {0, ReadStatus::Failed};
      if (r == 0) return {0, ReadStatus::TimedOut};
      // A cancel wins over data that is ready at the same moment; those bytes stay in the socket.
      if (p[1].revents & POLLIN) return {0, ReadStatus::Cancelled};
    }
    // After poll the call must not block, or it would stop watching the cancel descriptor. If
    // nothing is there after all, the loop waits again for the time that is left. Without a cancel
    // descriptor the call blocks up to the receive time-out.
    const ssize_t n = ::recv(fd_, buffer, count, cancelFd >= 0 ? MSG_DONTWAIT : 0);
    if (n < 0 && cancelFd >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n > 0) return {static_cast<std::size_t>(n), ReadStatus::Ok};
    if (n < 0 && errno == EINTR) continue;
    // Reached only without a cancel descriptor, when the receive time-out has run out.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {0, ReadStatus::TimedOut};
    connected_ = false;  // the peer closed the connection, or it broke
    return {0, ReadStatus::Failed};
  }
}

const std::string& SocketTransport::PortName() const {
  // Static, because the caller gets a reference that must outlast the call.
  static const std::string none;
  return none;
}

void SocketTransport::Shutdown() {
  if (fd_ >= 0 && connected_) ::shutdown(fd_, SHUT_RDWR);
  connected_ = false;
}

void SocketTransport::Close() {
  // Has to come before the descriptor is closed and reset. A second Close finds fd_ at -1 and does
  // nothing.
  Shutdown();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace astrovane::Fundamentals
