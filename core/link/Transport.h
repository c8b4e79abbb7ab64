#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// What the exchange needs of a link's port object, whatever carries the bytes. A new kind of link
// implements these and nothing in the exchange changes. Not thread-safe: the link's lock guards it.
class Transport {
 public:
  virtual ~Transport() = default;

  // Open and not known broken: an exchange can go through it.
  virtual bool Usable() const = 0;
  // Before each command: whatever was received or queued earlier must not pass for the command's reply.
  // afterBadReply says the last reply was invalid; scratch is room for input read only to drop it.
  virtual void DiscardStale(bool afterBadReply, std::span<std::uint8_t> scratch) = 0;
  // Writes every byte; false when that failed.
  virtual bool Write(std::string_view bytes) = 0;
  // Waits up to the read time-out for input, then takes what is there (at most count bytes). A cancel
  // descriptor (>= 0) that becomes readable ends the wait at once.
  virtual ReadResult Receive(std::uint8_t* buffer, std::size_t count, int cancelFd = -1) = 0;
  // How long one Receive waits for input.
  virtual int ReadTimeoutMs() const = 0;
  // The serial port it holds; empty when it holds none. While the system lists that port its device is
  // never given up as unplugged, and no other link opens that port meanwhile.
  virtual const std::string& PortName() const = 0;
};

// One serial port object: 8N1, no handshake, DTR and RTS cleared, opened exclusively (TIOCEXCL and
// flock on the descriptor). A name is opened only when it is a terminal device, never an arbitrary
// file.
class SerialTransport final : public Transport {
 public:
  SerialTransport(int baudRate, int timeoutMs);
  ~SerialTransport() override;
  SerialTransport(const SerialTransport&) = delete;
  SerialTransport& operator=(const SerialTransport&) = delete;

  const std::string& PortName() const override { return name_; }
  // Fails (false) while the port is open.
  bool SetPortName(const std::string& name);
  int BaudRate() const { return baud_; }
  int ReadTimeoutMs() const override { return readTimeoutMs_; }
  void SetTimeouts(int readMs, int writeMs) {
    readTimeoutMs_ = readMs;
    writeTimeoutMs_ = writeMs;
  }

  // Opens the named port; false (with a reason) when it cannot be had now.
  bool Open(std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  bool Usable() const override { return IsOpen(); }
  // Empties both buffers before every command, so no stale reply is taken for the command's own.
  void DiscardStale(bool afterBadReply, std::span<std::uint8_t> scratch) override;
  // Within the write time-out.
  bool Write(std::string_view bytes) override;
  ReadResult Receive(std::uint8_t* buffer, std::size_t count, int cancelFd = -1) override;

 private:
  std::string name_;
  int baud_;
  int readTimeoutMs_;
  int writeTimeoutMs_;
  int fd_ = -1;
};

// One IPv4 TCP socket with send/receive time-outs and 10240-byte buffers. Sends use MSG_NOSIGNAL.
class SocketTransport final : public Transport {
 public:
  explicit SocketTransport(int timeoutMs);
  ~SocketTransport() override;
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
  void Shutdown();
  void Close();

  bool Usable() const override { return Connected(); }
  // A stream has no buffer to empty: after a bad reply, whatever waits (the rest of it) is read and
  // dropped; any error ends that quietly.
  void DiscardStale(bool afterBadReply, std::span<std::uint8_t> scratch) override;
  // Sends everything; false when the socket is not connected, a send writes nothing, or on any error.
  bool Write(std::string_view bytes) override;
  // Waits up to the receive time-out; 0 bytes with Ok status never happens (peer closed = Failed).
  ReadResult Receive(std::uint8_t* buffer, std::size_t count, int cancelFd = -1) override;
  int ReadTimeoutMs() const override { return timeoutMs_; }
  // A socket holds no serial port: the link's loss is never put off by a port list.
  const std::string& PortName() const override;

 private:
  int fd_ = -1;
  int timeoutMs_;
  bool connected_ = false;
};

// Whether a text is a dotted IPv4 address.
bool ParseIPv4(const std::string& text);

}  // namespace astrovane::Fundamentals
