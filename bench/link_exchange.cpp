// One command/reply exchange through Fundamentals::SendCommandAndReceive, over TCP and over a
// pseudo-terminal, against the simulator's own round trip without the program (a bare socket or
// terminal writing the command and reading the reply). Prints both medians and their ratio.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/ProgramInfo.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "tests/common/LinkTestSetup.h"
#include "tests/common/TempEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"
#include "tests/simulator/FocuserDevice.h"
#include "tests/simulator/MountDevice.h"

using namespace astrovane;
using D = CommunicationDevice;

namespace {
// Measures the same exchange twice per transport, first through the program's link and then on a
// bare descriptor to the same simulator, so the ratio shows what the program's layers add. main
// connects a simulated mount over TCP and a simulated focuser over a pseudo-terminal, takes both
// program medians, disconnects, and only then opens the raw descriptors. MedianMicroseconds times
// either side through a callable that reports success.
constexpr int kWarmUp = 50;
constexpr int kSamples = 2000;

double MedianMicroseconds(const std::function<bool()>& exchange) {
  for (int i = 0; i < kWarmUp; ++i) exchange();
  std::vector<double> us;
  us.reserve(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    // One failed exchange ends the measurement with -1, which Print shows as a negative time.
    // Failures during warm-up are ignored.
    if (!exchange()) return -1;
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  // Puts only the element at index 1000 of 2000 in its sorted place, the upper of the two middle
  // samples, which is cheaper than a full sort.
  std::nth_element(us.begin(), us.begin() + kSamples / 2, us.end());
  return us[kSamples / 2];
}

// Writes the command and reads until length bytes came back, on a plain descriptor.
bool RawRoundTrip(int fd, const std::string& command, std::size_t length) {
  if (::write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
  char buf[128];
  std::size_t got = 0;
  while (got < length) {
    pollfd p{fd, POLLIN, 0};
    // The 2000 ms limit applies to each wait for more bytes, not to the whole reply.
    if (::poll(&p, 1, 2000) <= 0) return false;
    // Asks only for what is still due: with 8 of 21 bytes read, at most 13 more. This also keeps
    // the read inside buf as long as length is at most 128.
    const ssize_t n = ::read(fd, buf + got, length - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

int RawTcp(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  return fd;
}

int RawTerminal(const std::string& path) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  // Raw mode turns off echo and line buffering. In line mode a read would wait for a newline, but
  // these replies end in '#'.
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

void Print(const char* transport, double program, double raw) {
  std::printf("%-16s program %9.1f us   simulator alone %9.1f us   ratio %6.2f\n", transport, program, raw,
              raw > 0 ? program / raw : 0.0);
}
}  // namespace

int main() {
  testing::SetUpTempEnvironment();
  Fundamentals::OpenStores();
  Fundamentals::ComputeProgramVersion();

  sim::DeviceSimulator mount(std::make_unique<sim::MountDevice>(26));
  sim::DeviceSimulator focuser(std::make_unique<sim::FocuserDevice>(false));
  const int port = mount.StartTcp();
  const std::string pty = focuser.StartPty();
  // Set before ConnectByUser so the pseudo-terminal is offered as the only serial port. The path
  // is captured by value.
  Fundamentals::SetSerialPortSourceForTesting([pty] {
    return std::vector<Fundamentals::SystemSerialPort>{{pty, false}};
  });
  testing::UseLoopbackTcp(D::Mount, port);
  if (!Fundamentals::ConnectByUser(D::Mount) || !Fundamentals::ConnectByUser(D::Focuser)) {
    std::fprintf(stderr, "the simulated devices did not connect\n");
    return 1;
  }

  std::printf("median of %d exchanges (\":GEP#\" over TCP, \":FI#\" over a pseudo-terminal), log included\n",
              kSamples);
  const double tcpProgram = MedianMicroseconds(
      [] { return Fundamentals::SendCommandAndReceive(D::Mount, ":GEP#", 21).back() == '#'; });
  const double ptyProgram = MedianMicroseconds(
      [] { return Fundamentals::SendCommandAndReceive(D::Focuser, ":FI#", 15).back() == '#'; });
  // The link has to let go of the terminal first, or two readers could split one reply between
  // them.
  Fundamentals::DisconnectAll();

  const int tcpFd = RawTcp(port);
  const double tcpRaw = MedianMicroseconds([tcpFd] { return RawRoundTrip(tcpFd, ":GEP#", 21); });
  ::close(tcpFd);
  const int ptyFd = RawTerminal(pty);
  const double ptyRaw = MedianMicroseconds([ptyFd] { return RawRoundTrip(ptyFd, ":FI#", 15); });
  ::close(ptyFd);

  Print("TCP", tcpProgram, tcpRaw);
  Print("pseudo-terminal", ptyProgram, ptyRaw);
  Fundamentals::SetSerialPortSourceForTesting({});
  return 0;
}
