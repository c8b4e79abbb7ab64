#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct sp_port;

namespace astrovane::Fundamentals {

// A serial port the system reports.
struct SystemSerialPort {
  std::string name;        // a device path such as /dev/ttyUSB0
  bool bluetooth = false;  // libserialport reports a Bluetooth transport
};
using SerialPortSource = std::function<std::vector<SystemSerialPort>()>;

// The system's serial ports now, in the system's order (libserialport unless a test installed a source).
std::vector<SystemSerialPort> ListSystemSerialPorts();
// Tests list their pseudo-terminals here; an empty function restores libserialport's list.
void SetSerialPortSourceForTesting(SerialPortSource source);

// Cancelled: the caller's cancel descriptor became readable before anything arrived.
enum class ReadStatus { Ok, TimedOut, Failed, Cancelled };
struct ReadResult {
  std::size_t bytes = 0;
  ReadStatus status = ReadStatus::Failed;
};

// One serial port object: 8N1, no handshake, DTR and RTS cleared, opened exclusively (TIOCEXCL and
// flock on the descriptor). Ports that libserialport knows are opened through it; other names only when
// they are terminal devices (pseudo-terminals), never an arbitrary file. Not thread-safe: its link's
// lock guards it.
class SerialTransport {
 public:
  SerialTransport(int baudRate, int timeoutMs);
  ~SerialTransport();
  SerialTransport(const SerialTransport&) = delete;
  SerialTransport& operator=(const SerialTransport&) = delete;

  const std::string& PortName() const { return name_; }
  // Fails (false) while the port is open.
  bool SetPortName(const std::string& name);
  int BaudRate() const { return baud_; }
  int ReadTimeoutMs() const { return readTimeoutMs_; }
  void SetTimeouts(int readMs, int writeMs) {
    readTimeoutMs_ = readMs;
    writeTimeoutMs_ = writeMs;
  }

  // Opens the named port; false (with a reason) when it cannot be had now.
  bool Open(std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Waits up to the read time-out for input, then takes what is there (at most count bytes). A cancel
  // descriptor (>= 0) that becomes readable ends the wait at once.
  ReadResult Read(std::uint8_t* buffer, std::size_t count, int cancelFd = -1);
  // Writes every byte within the write time-out.
  bool Write(std::string_view bytes);
  void DiscardInBuffer();
  void DiscardOutBuffer();

 private:
  std::string name_;
  int baud_;
  int readTimeoutMs_;
  int writeTimeoutMs_;
  int fd_ = -1;
  sp_port* sp_ = nullptr;
};

// One IPv4 TCP socket with send/receive time-outs and 10240-byte buffers. Sends use MSG_NOSIGNAL.
// Not thread-safe: its link's lock guards it.
class SocketTransport {
 public:
  explicit SocketTransport(int timeoutMs);
  ~SocketTransport();
  SocketTransport(const SocketTransport&) = delete;
  SocketTransport& operator=(const SocketTransport&) = delete;

  bool Valid() const { return fd_ >= 0; }
  // True from a successful connect until an operation finds the connection gone or it is shut down.
  bool Connected() const { return connected_; }
  void SetTimeouts(int ms);
  int TimeoutMs() const { return timeoutMs_; }

  // Non-blocking connect, a poll for writability of at most timeoutMs and the pending-error option.
  // False for a port outside 1..65535, a time limit not above 0, an address that does not parse, and
  // 0.0.0.0 (the stand-in for an unusable custom address), and when the cancel descriptor (>= 0)
  // becomes readable first.
  bool ConnectWithTimeout(const std::string& address, int port, int timeoutMs, int cancelFd = -1);
  // Bytes waiting to be read; -1 on error.
  int Available();
  // Sends everything; false when the socket is not connected, a send writes nothing, or on any error.
  bool SendAll(std::string_view bytes);
  // Waits up to the receive time-out; 0 bytes with Ok status never happens (peer closed = Failed). A
  // cancel descriptor (>= 0) that becomes readable ends the wait at once.
  ReadResult Receive(std::uint8_t* buffer, std::size_t count, int cancelFd = -1);
  void Shutdown();
  void Close();

 private:
  int fd_ = -1;
  int timeoutMs_;
  bool connected_ = false;
};

// Whether a text is a dotted IPv4 address.
bool ParseIPv4(const std::string& text);

}  // namespace astrovane::Fundamentals
