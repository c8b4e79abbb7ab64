/*
 * Serves one simulated device to a client over loopback TCP, a pseudo-terminal or both.
 * Construction starts the serving thread, but nothing can connect until StartTcp or StartPty has
 * opened an endpoint. Public calls run on the caller's thread and share endpoints, faults and the
 * command record with the serving thread under mutex_; those that open or close endpoints also
 * wake it through a pipe. The serving thread polls the descriptors, cuts incoming bytes into
 * frames, records each one, hands it to the device and sends the reply, altered by the first fault
 * that matches.
 */
#include "tests/simulator/DeviceSimulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/simulator/DomeDevice.h"
#include "tests/simulator/FilterWheelDevice.h"
#include "tests/simulator/FocuserDevice.h"
#include "tests/simulator/MountDevice.h"

namespace astrovane::sim {
namespace {

// Works for both kinds of endpoint: send() fails with ENOTSOCK on a terminal, and write() takes
// over. MSG_NOSIGNAL keeps a peer that has gone from killing the process with SIGPIPE.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  int idle = 0;
  while (done < bytes.size() && idle < 200) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EINTR) return;
    } else if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
    // Counts waits over the whole call and is not reset by progress, so a reader that stops
    // reading costs about 200 ms before the remaining bytes are dropped.
    ++idle;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// With ASTROVANE_SIM_RECORD_DIR set, every command any simulator of this process receives is appended
// to <dir>/<pid>.log, after a first line holding the process's arguments (a test's name among them):
// runs before and after a change can then be compared command for command.
void RecordToFile(const std::string& command) {
  // Shared by all simulators of the process, hence a lock of its own: each simulator's mutex_
  // guards only that simulator.
  static std::mutex lock;
  static std::FILE* file = nullptr;
  static bool tried = false;
  std::lock_guard guard(lock);
  // One attempt per process: with the variable unset or the file not opened, later calls return at
  // the null check below.
  if (!tried) {
    tried = true;
    const char* dir = std::getenv("ASTROVANE_SIM_RECORD_DIR");
    if (!dir || !*dir) return;
    file = std::fopen((std::string(dir) + "/" + std::to_string(::getpid()) + ".log").c_str(), "a");
    if (!file) return;
    std::string arguments;
    if (std::FILE* cmdline = std::fopen("/proc/self/cmdline", "rb")) {
      // The kernel separates the arguments with zero bytes, which would end the %s below after the
      // first one.
      int c;
      while ((c = std::fgetc(cmdline)) != EOF) arguments.push_back(c == 0 ? ' ' : static_cast<char>(c));
      std::fclose(cmdline);
    }
    std::fprintf(file, "# %s\n", arguments.c_str());
  }
  if (!file) return;
  std::fprintf(file, "%s\n", command.c_str());
  // Flushed per command so that the log is complete even if the process ends abruptly.
  std::fflush(file);
}

}  // namespace

// The pipe must exist before the thread starts, because Serve polls its read end from the first
// round. A null device is refused here, so the other methods use device_ unchecked.
DeviceSimulator::DeviceSimulator(std::unique_ptr<SimulatedDevice> device) : device_(std::move(device)) {
  if (!device_) throw std::invalid_argument("no device");
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  thread_ = std::thread([this] { Serve(); });
}

// The thread is joined before anything is closed, so it cannot poll a descriptor that is gone. The
// pipe goes last because Stop still writes to it through Wake.
DeviceSimulator::~DeviceSimulator() {
  stopping_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  Stop();
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

void DeviceSimulator::Wake() {
  const char c = 1;
  // The result may be ignored: the write end does not block, and if the pipe is full, the bytes
  // already in it wake the poll anyway.
  [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &c, 1);
}

int DeviceSimulator::StartTcp(int port) {
  std::lock_guard lock(mutex_);
  // Cleared before the early return, so that after UnplugTcp the same listener serves again. While
  // a listener exists, the port argument has no effect.
  turningAway_ = false;
  if (listenFd_ >= 0) return tcpPort_.load();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int one = 1;
  // Lets a restart bind the same port while connections of the previous listener are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on port " + std::to_string(port));
  }
  socklen_t len = sizeof a;
  // With port 0 the system picks the port, so the real number has to be read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  listenFd_ = fd;
  tcpPort_ = ntohs(a.sin_port);
  Wake();
  return tcpPort_.load();
}

// Leaves tcpPort_ as it was, so TcpPort still tells which port to pass to StartTcp for a restart.
void DeviceSimulator::StopTcp() {
  std::lock_guard lock(mutex_);
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  for (auto& c : connections_) CloseEndpointLocked(c);
  connections_.clear();
  Wake();
}

void DeviceSimulator::UnplugTcp() {
  std::lock_guard lock(mutex_);
  turningAway_ = true;
  for (auto& c : connections_) CloseEndpointLocked(c);
  connections_.clear();
  Wake();
}

void DeviceSimulator::DropConnections() {
  std::lock_guard lock(mutex_);
  for (auto& c : connections_) CloseEndpointLocked(c);
  connections_.clear();
  Wake();
}

std::string DeviceSimulator::StartPty() {
  std::lock_guard lock(mutex_);
  if (pty_.fd >= 0) return ptyPath_;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  char name[128] = {0};
  if (::ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  // Raw from the start: no echo of the program's commands back to it, no line editing.
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  pty_.fd = master;
  pty_.pty = true;
  pty_.input.clear();
  ptySlaveFd_ = slave;
  ptyPath_ = name;
  ptyPathIsLink_ = false;
  if (!ptyLinkFolder_.empty()) {
    // Static, so simulators of one process never share a name, while the process id separates
    // processes: the second link made by process 4711 for a dome is "dome-4711-2".
    static std::atomic<int> counter{0};
    const std::string link = ptyLinkFolder_ + "/" + device_->KindName() + "-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++counter);
    // If the link cannot be made, the terminal's own name stays in ptyPath_ and is returned
    // instead.
    if (::symlink(name, link.c_str()) == 0) {
      ptyPath_ = link;
      ptyPathIsLink_ = true;
    }
  }
  Wake();
  return ptyPath_;
}

void DeviceSimulator::StopPty() {
  std::lock_guard lock(mutex_);
  CloseEndpointLocked(pty_);
  Wake();
}

void DeviceSimulator::UsePtyLinksIn(const std::string& folder) {
  std::lock_guard lock(mutex_);
  ptyLinkFolder_ = folder;
}

std::string DeviceSimulator::PtyPath() const {
  std::lock_guard lock(mutex_);
  return ptyPath_;
}

bool DeviceSimulator::PtyActive() const {
  std::lock_guard lock(mutex_);
  return pty_.fd >= 0;
}

void DeviceSimulator::Stop() {
  StopTcp();
  StopPty();
}

// Needs mutex_ held. Closing twice is harmless, since fd is -1 after the first time. It does not
// remove the entry from connections_; that is left to the caller, which may be iterating over it.
void DeviceSimulator::CloseEndpointLocked(Endpoint& endpoint) {
  if (endpoint.fd >= 0) {
    if (!endpoint.pty) ::shutdown(endpoint.fd, SHUT_RDWR);
    ::close(endpoint.fd);
  }
  endpoint.fd = -1;
  endpoint.input.clear();
  if (endpoint.pty && ptySlaveFd_ >= 0) {
    ::close(ptySlaveFd_);
    ptySlaveFd_ = -1;
    // Only a link made by StartPty is removed, never the terminal's own device node. ptyPath_
    // keeps the old path.
    if (ptyPathIsLink_) ::unlink(ptyPath_.c_str());
    ptyPathIsLink_ = false;
  }
}

void DeviceSimulator::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void DeviceSimulator::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::vector<std::string> DeviceSimulator::ReceivedCommands() const {
  std::lock_guard lock(mutex_);
  return record_;
}

int DeviceSimulator::CountReceived(const std::string& command) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& c : record_) n += c == command ? 1 : 0;
  return n;
}

void DeviceSimulator::ClearReceived() {
  std::lock_guard lock(mutex_);
  record_.clear();
}

// The count starts again at ClearReceived. Serve holds mutex_ from recording a command until its
// answer is done, so when this returns true the device has already handled the commands counted.
bool DeviceSimulator::WaitForReceivedCount(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return received_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return record_.size() >= n; });
}

void DeviceSimulator::Serve() {
  while (!stopping_.load()) {
    std::vector<pollfd> fds;
    {
      // The list is a snapshot taken under the lock; poll then runs without it, so other threads
      // can open and close endpoints meanwhile.
      std::lock_guard lock(mutex_);
      fds.push_back({wakePipe_[0], POLLIN, 0});
      if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
      if (pty_.fd >= 0) fds.push_back({pty_.fd, POLLIN, 0});
      for (const auto& c : connections_) fds.push_back({c.fd, POLLIN, 0});
    }
    // The timeout bounds how long a change or stopping_ can go unnoticed even without a wake-up.
    const int r = ::poll(fds.data(), fds.size(), 100);
    if (r <= 0) continue;
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
      }
    }
    std::lock_guard lock(mutex_);
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      // Looked up again among the current endpoints, because the one polled may have been closed
      // since the snapshot; then nothing matches and the event is dropped.
      const int fd = fds[i].fd;
      if (fd == listenFd_) {
        // Takes every waiting connection until accept4 finds none, which the non-blocking listener
        // reports as an error.
        for (;;) {
          const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          if (c < 0) break;
          if (turningAway_) {
            ::close(c);
            continue;
          }
          connections_.push_back({c, false, {}});
        }
      } else if (fd == pty_.fd) {
        HandleInput(pty_);
      } else {
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
          if (it->fd != fd) continue;
          HandleInput(*it);
          // Erasing invalidates the iterators, so the loop must be left right after it.
          if (it->fd < 0) connections_.erase(it);
          break;
        }
      }
    }
  }
}

// Reads what is there and answers every complete ":...#" frame; bytes outside a frame are noise.
void DeviceSimulator::HandleInput(Endpoint& endpoint) {
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(endpoint.fd, buf, sizeof buf);
    if (n > 0) {
      endpoint.input.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // Nothing more to read for now. Bytes that arrive later, or were left after an interruption,
    // make the next poll report the descriptor again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    if (endpoint.pty) break;  // EIO while nobody else has the terminal open: wait for the next open
    CloseEndpointLocked(endpoint);  // the peer closed
    return;
  }
  // An unfinished frame waits for the next read: "xx:FI#:FW" yields ":FI#", drops the "xx" and
  // keeps ":FW".
  for (;;) {
    const auto start = endpoint.input.find(':');
    if (start == std::string::npos) {
      endpoint.input.clear();
      return;
    }
    const auto end = endpoint.input.find('#', start);
    if (end == std::string::npos) {
      endpoint.input.erase(0, start);
      return;
    }
    const std::string command = endpoint.input.substr(start, end - start + 1);
    endpoint.input.erase(0, end + 1);
    record_.push_back(command);
    RecordToFile(command);
    received_.notify_all();
    // A fault has closed the endpoint and cleared its input, so no further frame can be answered.
    if (!Answer(endpoint, command)) return;
  }
}

bool DeviceSimulator::Answer(Endpoint& endpoint, const std::string& command) {
  // The device acts on the command before any fault is considered, so its state changes even when
  // the reply is lost or spoiled.
  std::optional<std::string> reply = device_->Handle(command);
  Fault fault;
  bool faulty = false;
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->onlyCommand.empty() && it->onlyCommand != command) continue;
    // Copied, because the entry may be erased two lines below. With times 2 the first match leaves
    // 1 and the second removes it; -1 is never counted down. A command without a reply uses up a
    // count too.
    fault = *it;
    faulty = true;
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    break;
  }
  if (faulty && fault.kind == FaultKind::DropConnection) {
    CloseEndpointLocked(endpoint);
    return false;
  }
  if (!reply) return true;
  std::string out = *reply;
  if (faulty) {
    switch (fault.kind) {
      case FaultKind::Silence: return true;
      case FaultKind::Garbage: {
        static const char noise[] = "x7!Q\x01?a$\x7f%3&";
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = noise[i % (sizeof noise - 1)];
        // Ending on a letter: the whole length arrives and is refused without waiting for more.
        if (!out.empty()) out.back() = 'Z';
        break;
      }
      case FaultKind::ExtraBytes: out = fault.extra + out; break;
      case FaultKind::CrLfAfterReply: out += "\r\n"; break;
      // Sleeps with mutex_ held, so other calls that need the lock wait until the reply is out.
      case FaultKind::Delay: SleepMs(fault.pauseMs); break;
      case FaultKind::SplitReply: {
        const std::size_t parts = static_cast<std::size_t>(std::max(1, fault.parts));
        // Rounded up so that no more than `parts` pieces result: 10 bytes in 3 parts gives a step
        // of 4 and pieces of 4, 4 and 2. The minimum of 1 keeps the loop advancing.
        const std::size_t step = std::max<std::size_t>(1, (out.size() + parts - 1) / parts);
        for (std::size_t pos = 0; pos < out.size(); pos += step) {
          if (pos > 0) SleepMs(fault.pauseMs);
          WriteAll(endpoint.fd, out.substr(pos, step));
        }
        return true;
      }
      default: break;
    }
  }
  WriteAll(endpoint.fd, out);
  return true;
}

// Splits at the first colon: "dome:3" gives kind "dome" and number 3. A missing argument selects
// the default of the kind, while a dome, focuser or filter wheel argument outside its set gives
// null.
std::unique_ptr<SimulatedDevice> MakeDevice(const std::string& name) {
  const auto colon = name.find(':');
  const std::string kind = name.substr(0, colon);
  const std::string arg = colon == std::string::npos ? "" : name.substr(colon + 1);
  const int number = arg.empty() ? 0 : std::atoi(arg.c_str());
  // Any model that is not a positive number, such as "mount:abc", falls back to 26 instead of
  // failing.
  if (kind == "mount") return std::make_unique<MountDevice>(number > 0 ? number : 26);
  if (kind == "dome") {
    if (!arg.empty() && (number < 1 || number > 6)) return nullptr;
    return std::make_unique<DomeDevice>(number > 0 ? number : 1);
  }
  if (kind == "focuser") {
    if (!arg.empty() && arg != "rotator") return nullptr;
    return std::make_unique<FocuserDevice>(arg == "rotator");
  }
  if (kind == "filterwheel") {
    if (!arg.empty() && number != 5 && number != 8) return nullptr;
    return std::make_unique<FilterWheelDevice>(number == 8 ? 8 : 5);
  }
  return nullptr;
}

}  // namespace astrovane::sim
