/*
 * Waits for discovery datagrams through Asio but reads and answers them with recvmsg and sendmsg,
 * because the local address of each one travels in a control message. Start opens the socket and
 * arms Wait; OnReadable then takes a bounded batch through Receive, IsDiscoveryRequest and Answer
 * and arms Wait again, or goes by way of PauseAfter when something fails. DiscoveryScope, built
 * once from the listening addresses, decides whether a question gets a reply and which port it
 * names. The handlers share one socket and one buffer, so they must run one at a time and not
 * beside Stop.
 */
#include "alpaca/server/AlpacaDiscoveryService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "alpaca/server/AlpacaLog.h"
#include "platform/AsciiText.h"

namespace astrovane::alpaca {
namespace {

namespace net = boost::asio;
using udp = net::ip::udp;
using error_code = boost::system::error_code;

constexpr const char* kDiscoveryLogCategory = "ASCOM.Velsant.Alpaca.AlpacaDiscoveryService";
constexpr std::string_view kRequest = "alpacadiscovery1";
// Pause after a failed receive or send, so a socket in a lasting error state does not spin.
constexpr auto kPauseAfterFailure = std::chrono::milliseconds(100);
// Datagrams read at one turn; then the context's other work (accepts, timers) gets its turn.
constexpr int kDatagramsPerTurn = 32;
// A longer datagram is no discovery request.
constexpr std::size_t kDatagramBuffer = 2048;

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

// Reads errno when called, so it must come right after the failed system call, before anything
// else can change errno.
std::system_error SocketError(const char* what) { return std::system_error(errno, std::generic_category(), what); }

void SetOption(int fd, int level, int name, const char* what) {
  const int yes = 1;
  if (::setsockopt(fd, level, name, &yes, sizeof yes) != 0) throw SocketError(what);
}

// One datagram with the local address it came to (the address a reply is sent from).
struct Question {
  std::size_t length = 0;  // the datagram's whole length, also when it did not fit
  sockaddr_in sender{};
  std::optional<std::uint32_t> localAddress;
};

}  // namespace

// Entries keep the order of the listening addresses, which PortAt needs for its fallback. A host
// that parses as neither IPv4 nor IPv6 adds no entry.
DiscoveryScope::DiscoveryScope(const std::vector<Program::ListenAddress>& listening, int announcedPort)
    : announcedPort_(announcedPort) {
  for (const auto& address : listening) {
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, address.Host.c_str(), &v4) == 1) {
      // s_addr is already in network byte order, like the argument of PortAt, so the two compare
      // without conversion.
      entries_.push_back({v4.s_addr == htonl(INADDR_ANY), v4.s_addr, address.Port});
    } else if (::inet_pton(AF_INET6, address.Host.c_str(), &v6) == 1) {
      // "::" takes IPv4 connections too; an IPv4-mapped address is that IPv4 address; any other IPv6
      // address is not reached by an IPv4 question.
      if (IN6_IS_ADDR_UNSPECIFIED(&v6)) {
        entries_.push_back({true, 0, address.Port});
      } else if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::uint32_t mapped = 0;
        // The last 4 of the 16 bytes hold the IPv4 address in network order; copying them
        // unchanged gives the same value as the IPv4 branch above.
        std::memcpy(&mapped, v6.s6_addr + 12, sizeof mapped);
        entries_.push_back({false, mapped, address.Port});
      }
    }
  }
}

std::optional<int> DiscoveryScope::PortAt(std::uint32_t localAddress) const {
  std::optional<int> first;
  for (const auto& entry : entries_) {
    if (!entry.every && entry.address != localAddress) continue;
    if (entry.port == announcedPort_) return entry.port;
    if (!first) first = entry.port;
  }
  return first;
}

// The socket is constructed closed. Start opens it, and is_open() then tells the handlers whether
// to go on.
struct AlpacaDiscoveryService::Impl {
  Impl(net::io_context& context, AlpacaHostOptions o, const std::vector<Program::ListenAddress>& listening, int port)
      : options(o), scope(listening, o.Port), discoveryPort(port), socket(context), pause(context) {}

  // Waits until a datagram is there: a peek of one byte, which Asio tries at once before it waits.
  void Wait();
  void OnReadable(const error_code& ec);
  // Reads one datagram without waiting; false when none is there.
  bool Receive(Question& question);
  void Answer(const Question& question);
  void PauseAfter(const std::string& error);

  AlpacaHostOptions options;
  DiscoveryScope scope;
  int discoveryPort;
  udp::socket socket;
  net::steady_timer pause;
  std::array<char, 1> peek{};
  // Overwritten by each Receive, so a datagram must be judged before the next one is read.
  std::array<char, kDatagramBuffer> buffer{};
};

void AlpacaDiscoveryService::Impl::Wait() {
  // The peek leaves the datagram queued, so that Receive can read it whole with its control
  // message. Without the flag it would be consumed here.
  socket.async_receive(net::buffer(peek), udp::socket::message_peek,
                       [this](const error_code& ec, std::size_t) { OnReadable(ec); });
}

void AlpacaDiscoveryService::Impl::OnReadable(const error_code& ec) {
  // Stop closes the socket, which ends a pending wait with operation_aborted; the second test
  // covers a completion that was already queued. Returning without a new Wait ends the loop.
  if (ec == net::error::operation_aborted || !socket.is_open()) return;
  if (ec) return PauseAfter(ec.message());
  try {
    // Answered one after the other, as they came.
    Question question;
    // The count is tested before Receive, so no datagram is read and then dropped at the limit.
    // With 40 queued, 32 are read now; the next Wait completes at once for the other 8.
    for (int i = 0; i < kDatagramsPerTurn && Receive(question); ++i) {
      // Must come before the text is looked at: the length can exceed the buffer, and a view of
      // that length would run past its end.
      if (question.length > buffer.size()) continue;
      if (!IsDiscoveryRequest(std::string_view(buffer.data(), question.length))) continue;
      Answer(question);
    }
  } catch (const std::exception& e) {
    // The rest of the batch stays queued in the socket and is read after the pause.
    return PauseAfter(e.what());
  }
  Wait();
}

bool AlpacaDiscoveryService::Impl::Receive(Question& question) {
  // Clears the previous sender and local address, so a datagram without packet info cannot inherit
  // them.
  question = Question{};
  iovec part{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_name = &question.sender;
  message.msg_namelen = sizeof question.sender;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  for (;;) {
    // MSG_TRUNC makes the call return the real length: a datagram of 3000 bytes gives 3000, though
    // only 2048 are stored. MSG_DONTWAIT keeps an empty queue from blocking the context's thread.
    const ssize_t n = ::recvmsg(socket.native_handle(), &message, MSG_DONTWAIT | MSG_TRUNC);
    if (n >= 0) {
      question.length = static_cast<std::size_t>(n);
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    throw SocketError("recvmsg");
  }
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
    in_pktinfo info{};
    // Copied out because the control data need not be aligned for in_pktinfo.
    std::memcpy(&info, CMSG_DATA(c), sizeof info);
    // For a broadcast, the address of the interface it came in on.
    question.localAddress = info.ipi_spec_dst.s_addr;
  }
  return true;
}

void AlpacaDiscoveryService::Impl::Answer(const Question& question) {
  // Without a known local address neither the port nor the reply's source can be chosen, so the
  // question goes unanswered.
  if (!question.localAddress) return;
  const auto port = scope.PortAt(*question.localAddress);
  if (!port) return;
  // Must live until sendmsg returns, since the iovec only points into it.
  const std::string reply = BuildResponse(*port);
  iovec part{const_cast<char*>(reply.data()), reply.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  sockaddr_in to = question.sender;
  message.msg_name = &to;
  message.msg_namelen = sizeof to;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // From the address the question came to, the one the asker will connect to.
  message.msg_control = control;
  // Set before CMSG_FIRSTHDR, which gives null when the length has no room for a header.
  message.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  // The interface index stays 0: only the source address is prescribed, and routing picks the
  // interface.
  in_pktinfo info{};
  info.ipi_spec_dst.s_addr = *question.localAddress;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  // Only an interrupted call is repeated. A full send buffer throws too, and so leads to the
  // pause.
  while (::sendmsg(socket.native_handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
    if (errno != EINTR) throw SocketError("sendmsg");
  }
}

// Nothing is read until the timer fires, because only its handler arms Wait again. A lasting error
// therefore logs at most about ten warnings a second.
void AlpacaDiscoveryService::Impl::PauseAfter(const std::string& error) {
  LogRequestHandlingFailed(error);
  pause.expires_after(kPauseAfterFailure);
  pause.async_wait([this](const error_code& ec) {
    if (!ec && socket.is_open()) Wait();
  });
}

AlpacaDiscoveryService::AlpacaDiscoveryService(net::io_context& context, AlpacaHostOptions options,
                                               const std::vector<Program::ListenAddress>& listening, int discoveryPort)
    : impl_(std::make_unique<Impl>(context, options, listening, discoveryPort)) {}

AlpacaDiscoveryService::~AlpacaDiscoveryService() { Stop(); }

void AlpacaDiscoveryService::Start() {
  auto& impl = *impl_;
  // A second call must not arm a second wait on the same socket and buffer.
  if (impl.socket.is_open()) return;
  try {
    error_code ec;
    impl.socket.open(udp::v4(), ec);
    if (ec) throw std::system_error(ec.value(), std::generic_category(), "socket");
    const int fd = impl.socket.native_handle();
    // Other Alpaca servers on this computer may listen on the same port.
    SetOption(fd, SOL_SOCKET, SO_REUSEADDR, "SO_REUSEADDR");
    // Both reuse options must be set before bind, or bind fails while another server holds the
    // port.
    SetOption(fd, SOL_SOCKET, SO_REUSEPORT, "SO_REUSEPORT");
    // Which address each question came to.
    SetOption(fd, IPPROTO_IP, IP_PKTINFO, "IP_PKTINFO");
    impl.socket.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(impl.discoveryPort)), ec);
    if (ec) throw std::system_error(ec.value(), std::generic_category(), "bind");
    SetOption(fd, SOL_SOCKET, SO_BROADCAST, "SO_BROADCAST");
  } catch (const std::system_error& e) {
    error_code ignored;
    // Leaves the socket closed, so a later Start can try again.
    impl.socket.close(ignored);
    LogPortUnavailable(impl.discoveryPort, e.what());
    return;
  }
  listening_.store(true);
  impl.Wait();
}

// May be called repeatedly, also when Start never ran or failed; the destructor relies on this.
void AlpacaDiscoveryService::Stop() {
  error_code ignored;
  impl_->pause.cancel();
  impl_->socket.close(ignored);
  listening_.store(false);
}

bool AlpacaDiscoveryService::IsDiscoveryRequest(std::string_view datagram) {
  std::string text;
  text.reserve(datagram.size());
  // The cast matters where char is signed: bytes above 127 would be negative there and pass the
  // test unchanged.
  for (char c : datagram) text.push_back(static_cast<unsigned char>(c) > 127 ? '?' : c);
  std::string_view s = text;
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  // The whole trimmed text must match: "AlpacaDiscovery1" followed by a line break is accepted,
  // "alpacadiscovery12" is not.
  return platform::EqualsIgnoreAsciiCase(s, kRequest);
}

std::string AlpacaDiscoveryService::BuildResponse(int port) { return "{\"AlpacaPort\":" + std::to_string(port) + "}"; }

}  // namespace astrovane::alpaca
