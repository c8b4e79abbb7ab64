#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/link/CommunicationDevice.h"
#include "core/link/Transport.h"

namespace astrovane {

// One device link. Four exist for the whole run (one per device kind); connecting replaces the port
// objects inside, never the record. Counters and flags are atomics that any thread may read; the port
// objects, the buffer and the reply timer belong to whoever holds SyncRoot.
class CommunicationChannel {
 public:
  explicit CommunicationChannel(CommunicationDevice device) : device_(device) {}
  CommunicationChannel(const CommunicationChannel&) = delete;
  CommunicationChannel& operator=(const CommunicationChannel&) = delete;

  CommunicationDevice Device() const { return device_; }

  // The reply of the last receive ("" initially, at the start of every receive and for length 0).
  std::string LastResponse() const;
  void SetLastResponse(std::string text);
  // The text of the first report of the current loss.
  std::string LossMessage() const;
  void SetLossMessage(std::string text);

  // Port objects (guarded by SyncRoot; at start-up by the one thread that connects this link). Both
  // exist; a connection goes through one of them (ActiveTransport).
  std::unique_ptr<Fundamentals::SerialTransport> SerialPort;
  std::unique_ptr<Fundamentals::SocketTransport> Socket;

  std::array<std::atomic<double>, 10> LatencyRing{};
  // The link's lock: re-entrant, held across a command and its reply, a connection, a disconnection.
  std::recursive_mutex SyncRoot;
  std::chrono::steady_clock::time_point ReplyTimerStart{};  // restarted by each send
  std::vector<std::uint8_t> ReceiveBuffer = std::vector<std::uint8_t>(99);

  std::atomic<std::int64_t> LossStartMs{0};  // steady clock of the first report; 0 = no loss pending
  std::atomic<std::int32_t> ConsecutiveErrors{0};
  std::atomic<std::int32_t> TransmitCount{0};
  std::atomic<std::int32_t> ReceiveCount{0};
  std::atomic<std::int32_t> TransmitErrors{0};
  std::atomic<std::int32_t> ReceiveErrors{0};
  std::atomic<std::int32_t> LatencySamples{0};
  std::atomic<std::int32_t> LatencyIndex{0};
  std::atomic<bool> Lost{false};
  std::atomic<bool> Recovering{false};
  std::atomic<bool> UserDisconnected{false};
  std::atomic<bool> Connecting{false};
  std::atomic<bool> Identified{false};
  std::atomic<bool> UseSocket{false};  // set through UseTransport
  std::atomic<bool> ResyncPending{false};

  // Average over the ring's filled entries (0 while it is empty).
  double GetAverageLatency() const;
  // Zeroes the four counters, the ring and its position (not ConsecutiveErrors).
  void ResetStatistics();

  // Socket: shut down when connected, close, release (errors ignored); renew = close + a fresh socket.
  void CloseSocket();
  void RenewSocket();
  void SetSocketTimeouts(int ms);

  // The port object the current connection goes through: the socket when UseSocket is set, else the
  // serial port; null while there is none (before the first attempt, after a socket was closed).
  // Guarded by SyncRoot like the objects.
  Fundamentals::Transport* ActiveTransport();
  // Sets UseSocket for a connection attempt.
  void UseTransport(bool socket);

  // Gives the serial port object a name (false while it is open).
  bool AssignSerialPortName(const std::string& name);
  // The system port the active transport holds ("" for none, and always for a socket), kept as a copy
  // that other links read without this link's lock.
  std::string OccupiedPortName() const;
  // Closes and drops the serial port object (its name stays readable until the next reset).
  void CloseSerialPort();
  // Replaces the port objects with fresh ones for the device (the reset of a connection attempt).
  void RenewPorts();

 private:
  CommunicationDevice device_;
  mutable std::mutex textMutex_;
  std::string lastResponse_;
  std::string lossMessage_;
  std::string occupiedPortName_;

  void NoteOccupiedPort();
};

// A snapshot of one link for the statistics window.
struct CommunicationDeviceStatistics {
  double AverageLatencyMs = 0.0;
  CommunicationDevice Device = CommunicationDevice::Mount;
  int ASCOMConnections = 0;
  int TransmitCount = 0;
  int ReceiveCount = 0;
  int TransmitErrors = 0;
  int ReceiveErrors = 0;
  bool Active = false;
};

namespace Fundamentals {
// A closed serial port with the device's settings: 9600 baud for the dome, 115200 otherwise, 8N1, no
// handshake, the connecting time-out.
std::unique_ptr<SerialTransport> CreateSerialPort(CommunicationDevice device);
// A fresh socket: 4000 ms time-outs, 10240-byte buffers.
std::unique_ptr<SocketTransport> CreateSocket();
// The device's link; the mount's for any value that is not Dome, Focuser or FilterWheel.
CommunicationChannel& GetChannel(CommunicationDevice device);
CommunicationDeviceStatistics GetStatistics(CommunicationDevice device);
// "ASCOMConnections" of the device's store (the dome has none); unparsable or below 1 gives 0.
int GetASCOMConnectionCount(CommunicationDevice device);
}  // namespace Fundamentals

}  // namespace astrovane
