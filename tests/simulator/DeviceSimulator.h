#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/simulator/SimulatedDevice.h"

namespace astrovane::sim {

// Misbehaviour on demand, applied to the replies that follow.
enum class FaultKind {
  Silence,         // no reply at all
  Garbage,         // noise of the reply's length instead of the reply (no '#', ends on a letter)
  SplitReply,      // the reply in `parts` pieces, `pauseMs` apart (several reads on the other side)
  ExtraBytes,      // `extra` (e.g. "9#", the tail of an older reply) written before the reply
  CrLfAfterReply,  // CR LF after the reply
  DropConnection,  // the command closes the connection (TCP) or removes the terminal (pseudo-terminal)
  Delay,           // the reply `pauseMs` late
};

struct Fault {
  FaultKind kind = FaultKind::Silence;
  int times = 1;            // replies it applies to; -1 = until ClearFaults
  std::string onlyCommand;  // empty = any command
  std::string extra = "9#";
  int parts = 3;
  int pauseMs = 30;
};

// Serves one simulated device over loopback TCP and/or a pseudo-terminal that the program opens as a
// serial port. One serving thread; every command received is recorded.
class DeviceSimulator {
 public:
  explicit DeviceSimulator(std::unique_ptr<SimulatedDevice> device);
  ~DeviceSimulator();
  DeviceSimulator(const DeviceSimulator&) = delete;
  DeviceSimulator& operator=(const DeviceSimulator&) = delete;

  SimulatedDevice& Device() { return *device_; }
  template <class T>
  T& As() {
    return dynamic_cast<T&>(*device_);
  }

  // Listens on 127.0.0.1 (port 0 = any free port); returns the port. Restarting on the same port
  // is how a network device comes back.
  int StartTcp(int port = 0);
  void StopTcp();
  // A device switched off: every connection closes and new ones are closed at once, but the port stays
  // taken, so no other program's listener can answer on it meanwhile. StartTcp serves again.
  void UnplugTcp();
  int TcpPort() const { return tcpPort_.load(); }
  // Closes every TCP connection now (the listener stays).
  void DropConnections();

  // Creates a pseudo-terminal; returns its path (a new one each time: a device plugged in again).
  // With a link folder set, the path is a symbolic link there with a name never used before, removed
  // again with the terminal: a saved path then never leads to a terminal number the system has since
  // given to another program (tests of several processes run side by side).
  std::string StartPty();
  void UsePtyLinksIn(const std::string& folder);
  // Removes the terminal: the program's reads fail, as when an adapter is unplugged.
  void StopPty();
  std::string PtyPath() const;
  bool PtyActive() const;

  void Stop();

  void AddFault(const Fault& fault);
  void ClearFaults();

  std::vector<std::string> ReceivedCommands() const;
  int CountReceived(const std::string& command) const;
  void ClearReceived();
  // Waits until at least n commands have been received in total; false after timeoutMs.
  bool WaitForReceivedCount(std::size_t n, int timeoutMs) const;

 private:
  struct Endpoint {
    int fd = -1;
    bool pty = false;
    std::string input;
  };
  void Serve();
  void Wake();
  void HandleInput(Endpoint& endpoint);
  // Returns false when the endpoint was closed by a fault.
  bool Answer(Endpoint& endpoint, const std::string& command);
  void CloseEndpointLocked(Endpoint& endpoint);

  std::unique_ptr<SimulatedDevice> device_;
  mutable std::mutex mutex_;  // endpoints, faults, record
  mutable std::condition_variable received_;
  std::vector<std::string> record_;
  std::deque<Fault> faults_;
  int listenFd_ = -1;
  bool turningAway_ = false;  // unplugged: accepted connections are closed at once
  std::vector<Endpoint> connections_;
  Endpoint pty_;
  int ptySlaveFd_ = -1;  // held open so the master never sees a hang-up between the program's opens
  std::string ptyPath_;
  std::string ptyLinkFolder_;
  bool ptyPathIsLink_ = false;
  std::atomic<int> tcpPort_{0};
  int wakePipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Makes a device by its name: "mount", "mount:<model>", "dome:<type 1-6>", "focuser",
// "focuser:rotator", "filterwheel:5", "filterwheel:8". Null for an unknown name.
std::unique_ptr<SimulatedDevice> MakeDevice(const std::string& name);

}  // namespace astrovane::sim
