/*
 * Lists the system's serial ports and drives one of them as a raw terminal through poll, read and
 * write. Open checks the name, opens the device without blocking, takes it exclusively, sets up
 * the line and only then stores the descriptor in fd_. Receive, Write and DiscardStale test fd_
 * first, and Close sets it back to -1. Both transfers work against a fixed steady-clock deadline,
 * so interrupted calls and partial writes do not stretch the time-out. The port list comes from
 * libserialport unless g_source holds a replacement, which g_sourceMutex guards.
 */
#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/link/Transport.h"

namespace astrovane::Fundamentals {
namespace {

std::mutex g_sourceMutex;
std::shared_ptr<const SerialPortSource> g_source;

std::vector<SystemSerialPort> ListWithLibSerialPort() {
  std::vector<SystemSerialPort> out;
  sp_port** list = nullptr;
  if (sp_list_ports(&list) != SP_OK || !list) return out;
  for (int i = 0; list[i]; ++i) {
    const char* name = sp_get_port_name(list[i]);
    if (!name) continue;
    // The name is copied into a std::string here, because sp_free_port_list releases the text that
    // libserialport returned.
    out.push_back({name, sp_get_port_transport(list[i]) == SP_TRANSPORT_BLUETOOTH});
  }
  sp_free_port_list(list);
  return out;
}

speed_t SpeedFor(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    default: return B115200;
  }
}

// Raw 8N1 without handshake.
bool ConfigureTerminal(int fd, int baud) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  // CSIZE has to be cleared before CS8 is or-ed in, or old size bits would mix with it. Without
  // CSTOPB there is one stop bit.
  t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With both at 0 a read does not wait for bytes; the waiting is done by poll in Receive.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, SpeedFor(baud));
  cfsetospeed(&t, SpeedFor(baud));
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Exclusive use: no further open of the terminal (TIOCEXCL) and an advisory lock that other programs of
// ours, and well-behaved others, respect.
bool TakeExclusive(int fd) {
  // LOCK_NB makes a lock held elsewhere fail here at once instead of blocking Open. The result of
  // this call alone decides; that of TIOCEXCL is ignored.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  ioctl(fd, TIOCEXCL);
  return true;
}

// Linux raises DTR and RTS on open; the devices expect both low, as the port was always opened.
void ClearModemLines(int fd) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIC, &bits);  // a pseudo-terminal has no modem lines: the error is of no interest
}

void ReleaseDescriptor(int fd) {
  ioctl(fd, TIOCNXCL);  // the terminal may outlive our descriptor (another holder): leave it shareable
  flock(fd, LOCK_UN);
}

}  // namespace

std::vector<SystemSerialPort> ListSystemSerialPorts() {
  std::shared_ptr<const SerialPortSource> source;
  {
    std::lock_guard lock(g_sourceMutex);
    // Only the pointer is copied under the lock, so the source runs unlocked and stays alive even
    // when it is replaced during the call.
    source = g_source;
  }
  if (source && *source) return (*source)();
  return ListWithLibSerialPort();
}

void SetSerialPortSourceForTesting(SerialPortSource source) {
  std::lock_guard lock(g_sourceMutex);
  g_source = source ? std::make_shared<const SerialPortSource>(std::move(source)) : nullptr;
}

SerialTransport::SerialTransport(int baudRate, int timeoutMs)
    : baud_(baudRate), readTimeoutMs_(timeoutMs), writeTimeoutMs_(timeoutMs) {}

SerialTransport::~SerialTransport() { Close(); }

// The name cannot change while the port is open, so PortName keeps naming the port that is held.
bool SerialTransport::SetPortName(const std::string& name) {
  if (IsOpen()) return false;
  name_ = name;
  return true;
}

bool SerialTransport::Open(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    Close();
    return false;
  };
  if (IsOpen()) return fail("the port is already open");
  if (name_.empty()) return fail("no port name");

  // Only a terminal device: a saved name never opens an arbitrary file.
  struct stat st {};
  // Checked before opening, because opening can already have effects on some files. The fstat
  // below repeats the check on the descriptor in case the path changed in between, and isatty
  // turns away character devices such as /dev/null.
  if (stat(name_.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return fail("not a terminal device");
  const int fd = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) {
    ::close(fd);
    return fail("not a terminal device");
  }
  // A failure means another descriptor holds the lock. The descriptor is then closed without
  // ReleaseDescriptor, whose TIOCNXCL would lift the holder's exclusive mode.
  if (!TakeExclusive(fd)) {
    ::close(fd);
    return fail("the port is in use");
  }
  if (!ConfigureTerminal(fd, baud_)) {
    ReleaseDescriptor(fd);
    ::close(fd);
    return fail("cannot configure the port");
  }
  ClearModemLines(fd);
  // Stored last, so IsOpen is true only for a port that went through every step.
  fd_ = fd;
  return true;
}

void SerialTransport::Close() {
  if (fd_ >= 0) {
    ReleaseDescriptor(fd_);
    ::close(fd_);
  }
  fd_ = -1;
}

ReadResult SerialTransport::Receive(std::uint8_t* buffer, std::size_t count, int cancelFd) {
  if (fd_ < 0) return {0, ReadStatus::Failed};
  if (count == 0) return {0, ReadStatus::Ok};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readTimeoutMs_);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    // The cast cuts off fractions, so the last part of a millisecond gives 0 and still polls once;
    // a time-out of 0 can therefore fetch bytes that are already there. If a signal interrupts a
    // 500 ms wait after 200 ms, the next poll gets about 300.
    if (left < 0) return {0, ReadStatus::TimedOut};
    pollfd p[2] = {{fd_, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    const int r = ::poll(p, cancelFd >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0) {
      if (errno == EINTR) continue;
      return {0, ReadStatus::Failed};
    }
    if (r == 0) return {0, ReadStatus::TimedOut};
    // Tested before the data, so a cancel wins when both are ready and the bytes stay unread in
    // the terminal's buffer.
    if (cancelFd >= 0 && (p[1].revents & POLLIN)) return {0, ReadStatus::Cancelled};
    if (p[0].revents & POLLNVAL) return {0, ReadStatus::Failed};
    const ssize_t n = ::read(fd_, buffer, count);
    if (n > 0) return {static_cast<std::size_t>(n), ReadStatus::Ok};
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // 0 bytes after a wake-up, or EIO: the device is gone (an unplugged adapter, a closed terminal).
    return {0, ReadStatus::Failed};
  }
}

bool SerialTransport::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The descriptor does not block, so a write may take only part: of 10 bytes it may take 6, and
    // the next call starts at offset 6 with 4. When the output buffer is full, poll waits for room
    // until the deadline. A false result can therefore follow a partly written command.
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

void SerialTransport::DiscardStale(bool, std::span<std::uint8_t>) {
  if (fd_ < 0) return;
  // TCIFLUSH drops input received but not read, TCOFLUSH output written but not yet transmitted.
  // Neither argument matters here, as the kernel discards without a scratch buffer.
  tcflush(fd_, TCIFLUSH);
  tcflush(fd_, TCOFLUSH);
}

}  // namespace astrovane::Fundamentals
