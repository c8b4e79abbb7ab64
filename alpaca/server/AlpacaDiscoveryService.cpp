#include "alpaca/server/AlpacaDiscoveryService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "alpaca/server/AlpacaLog.h"
#include "core/BackgroundTasks.h"
#include "platform/AsciiText.h"

namespace astrovane::alpaca {
namespace {

constexpr const char* kDiscoveryLogCategory = "ASCOM.Velsant.Alpaca.AlpacaDiscoveryService";
constexpr std::string_view kRequest = "alpacadiscovery1";
// Pause after a failed receive or send, so a socket in a lasting error state does not spin.
constexpr int kPauseAfterFailureMs = 100;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::system_error SocketError(const char* what) { return std::system_error(errno, std::generic_category(), what); }

void LogPortUnavailable(int port, const std::string& error) {
  WriteAlpacaLog({AlpacaLogLevel::Warning, kDiscoveryLogCategory, 1, "DiscoveryPortUnavailable",
                  "Alpaca discovery is disabled because UDP port " + std::to_string(port) +
                      " could not be opened.\n" + error});
}

void LogRequestHandlingFailed(const std::string& error) {
  WriteAlpacaLog({AlpacaLogLevel::Warning, kDiscoveryLogCategory, 2, "DiscoveryRequestHandlingFailed",
                  "Alpaca discovery request handling failed.\n" + error});
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Waits until fd is readable or stop fires (wake is the stop's eventfd). False on stop.
bool WaitReadable(int fd, int wake) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SocketError("poll");
    }
    if (fds[1].revents) return false;
    if (fds[0].revents) return true;
  }
}

}  // namespace

AlpacaDiscoveryService::AlpacaDiscoveryService(AlpacaHostOptions options, int discoveryPort)
    : options_(options), discoveryPort_(discoveryPort) {}

AlpacaDiscoveryService::~AlpacaDiscoveryService() { Stop(); }

void AlpacaDiscoveryService::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this, token = stop_.get_token()] {
    Fundamentals::RunReported([&] { ExecuteAsync(token); });
  });
}

void AlpacaDiscoveryService::Stop() {
  stop_.request_stop();
  if (thread_.joinable()) thread_.join();
}

bool AlpacaDiscoveryService::IsDiscoveryRequest(std::string_view datagram) {
  std::string text;
  text.reserve(datagram.size());
  for (char c : datagram) text.push_back(static_cast<unsigned char>(c) > 127 ? '?' : c);
  std::string_view s = text;
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return platform::EqualsIgnoreAsciiCase(s, kRequest);
}

std::string AlpacaDiscoveryService::BuildResponse(int port) { return "{\"AlpacaPort\":" + std::to_string(port) + "}"; }

void AlpacaDiscoveryService::ExecuteAsync(std::stop_token stop) {
  FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) throw SocketError("eventfd");
  std::stop_callback onStop(stop, [&] {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake.get(), &one, sizeof one);
  });

  int fd = -1;
  try {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw SocketError("socket");
    int yes = 1;
    // Other Alpaca servers on this computer may listen on the same port.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) throw SocketError("SO_REUSEADDR");
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0) throw SocketError("SO_REUSEPORT");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(discoveryPort_));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw SocketError("bind");
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0) throw SocketError("SO_BROADCAST");
  } catch (const std::system_error& e) {
    if (fd >= 0) ::close(fd);
    LogPortUnavailable(discoveryPort_, e.what());
    return;
  }
  FileDescriptor socket(fd);
  listening_.store(true);

  char buffer[2048];
  while (!stop.stop_requested()) {
    try {
      if (!WaitReadable(socket.get(), wake.get())) break;
      sockaddr_in sender{};
      socklen_t senderLength = sizeof sender;
      ssize_t n = ::recvfrom(socket.get(), buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&sender), &senderLength);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        throw SocketError("recvfrom");
      }
      // A datagram longer than the buffer is no discovery request.
      if (static_cast<std::size_t>(n) > sizeof buffer) continue;
      if (!IsDiscoveryRequest(std::string_view(buffer, static_cast<std::size_t>(n)))) continue;
      const std::string reply = BuildResponse(options_.Port);
      if (::sendto(socket.get(), reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sender),
                   senderLength) < 0)
        throw SocketError("sendto");
    } catch (const std::exception& e) {
      LogRequestHandlingFailed(e.what());
      std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterFailureMs));
    }
  }
  listening_.store(false);
}

}  // namespace astrovane::alpaca
