/*
 * Keeps one long-lived record for each of the four device links, with its serial port, socket,
 * texts and counters. Port objects are created, closed and replaced inside the record under the
 * link's SyncRoot, and UseSocket decides which of them is active. The texts have a lock of their
 * own, so the last reply, the loss message and the occupied port name can be read while a command
 * holds the link. The statistics snapshot reads the atomics.
 */
#include "core/link/CommunicationChannel.h"

#include <algorithm>

#include "core/Settings.h"
#include "core/link/LinkDurations.h"
#include "core/link/LinkState.h"
#include "platform/Numbers.h"

namespace astrovane {

std::string CommunicationChannel::LastResponse() const {
  std::lock_guard lock(textMutex_);
  return lastResponse_;
}

void CommunicationChannel::SetLastResponse(std::string text) {
  std::lock_guard lock(textMutex_);
  lastResponse_ = std::move(text);
}

std::string CommunicationChannel::LossMessage() const {
  std::lock_guard lock(textMutex_);
  return lossMessage_;
}

void CommunicationChannel::SetLossMessage(std::string text) {
  std::lock_guard lock(textMutex_);
  lossMessage_ = std::move(text);
}

double CommunicationChannel::GetAverageLatency() const {
  // Caps the count at the ring's ten entries. Three samples of 10, 20 and 30 ms give 20; with 25
  // samples all ten entries are averaged.
  const int n = std::min(LatencySamples.load(), 10);
  if (n <= 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += LatencyRing[static_cast<std::size_t>(i)].load();
  return sum / n;
}

void CommunicationChannel::ResetStatistics() {
  TransmitCount = 0;
  ReceiveCount = 0;
  TransmitErrors = 0;
  ReceiveErrors = 0;
  LatencySamples = 0;
  LatencyIndex = 0;
  for (auto& v : LatencyRing) v = 0.0;
}

void CommunicationChannel::CloseSocket() {
  if (Socket) Socket->Close();
  // From here until the next renewal a socket link has no active transport.
  Socket.reset();
}

void CommunicationChannel::RenewSocket() {
  CloseSocket();
  Socket = Fundamentals::CreateSocket();
}

void CommunicationChannel::SetSocketTimeouts(int ms) {
  if (Socket) Socket->SetTimeouts(ms);
}

Fundamentals::Transport* CommunicationChannel::ActiveTransport() {
  if (UseSocket.load()) return Socket.get();
  return SerialPort.get();
}

void CommunicationChannel::UseTransport(bool socket) {
  UseSocket = socket;
  // Has to follow the store, because it finds the port through UseSocket.
  NoteOccupiedPort();
}

// The caller holds SyncRoot, which guards the port object. The name is fetched before textMutex_
// is taken, so that lock covers only the hand-over.
void CommunicationChannel::NoteOccupiedPort() {
  const Fundamentals::Transport* port = ActiveTransport();
  std::string name = port ? port->PortName() : std::string();
  std::lock_guard lock(textMutex_);
  occupiedPortName_ = std::move(name);
}

// Makes the port object on first use. A refused name leaves the recorded one as it was.
bool CommunicationChannel::AssignSerialPortName(const std::string& name) {
  if (!SerialPort) SerialPort = Fundamentals::CreateSerialPort(device_);
  if (!SerialPort->SetPortName(name)) return false;
  NoteOccupiedPort();
  return true;
}

std::string CommunicationChannel::OccupiedPortName() const {
  std::lock_guard lock(textMutex_);
  return occupiedPortName_;
}

// The closed object stays in place, so ActiveTransport still returns it for a serial link.
void CommunicationChannel::CloseSerialPort() {
  if (SerialPort) SerialPort->Close();
}

void CommunicationChannel::RenewPorts() {
  if (SerialPort) SerialPort->Close();
  SerialPort = Fundamentals::CreateSerialPort(device_);
  CloseSocket();
  Socket = Fundamentals::CreateSocket();
  NoteOccupiedPort();
}

namespace Fundamentals {

// The time-out is read now, so a later change of the duration does not reach this port through
// here.
std::unique_ptr<SerialTransport> CreateSerialPort(CommunicationDevice device) {
  const int baud = device == CommunicationDevice::Dome ? 9600 : 115200;
  return std::make_unique<SerialTransport>(baud, LinkDurations().serialConnectingTimeoutMs.load());
}

std::unique_ptr<SocketTransport> CreateSocket() {
  return std::make_unique<SocketTransport>(LinkDurations().socketTimeoutMs.load());
}

// The links are built on the first call and last until the program's static objects are destroyed,
// so a returned reference stays valid while the program runs.
CommunicationChannel& GetChannel(CommunicationDevice device) {
  static CommunicationChannel mount(CommunicationDevice::Mount);
  static CommunicationChannel dome(CommunicationDevice::Dome);
  static CommunicationChannel focuser(CommunicationDevice::Focuser);
  static CommunicationChannel filterWheel(CommunicationDevice::FilterWheel);
  switch (device) {
    case CommunicationDevice::Dome: return dome;
    case CommunicationDevice::Focuser: return focuser;
    case CommunicationDevice::FilterWheel: return filterWheel;
    default: return mount;
  }
}

int GetASCOMConnectionCount(CommunicationDevice device) {
  std::string text;
  switch (device) {
    case CommunicationDevice::Dome: return 0;  // no Alpaca device serves the dome
    case CommunicationDevice::Focuser: text = GetFocuserSetting("ASCOMConnections"); break;
    case CommunicationDevice::FilterWheel: text = GetFilterWheelSetting("ASCOMConnections"); break;
    default: text = GetSetting("ASCOMConnections"); break;
  }
  const auto n = num::ParseInt32(text);
  // "3" gives 3; "0", "-2" and unreadable text give 0.
  return (n && *n >= 1) ? *n : 0;
}

CommunicationDeviceStatistics GetStatistics(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  CommunicationDeviceStatistics s;
  // Taken from the link and not from the argument: an unknown device value is reported as the
  // mount, and the lookups below then use the mount too.
  s.Device = ch.Device();
  s.ASCOMConnections = GetASCOMConnectionCount(s.Device);
  s.Active = IsConnected(s.Device) || ch.Recovering.load() || s.ASCOMConnections > 0;
  s.TransmitCount = ch.TransmitCount.load();
  s.ReceiveCount = ch.ReceiveCount.load();
  s.TransmitErrors = ch.TransmitErrors.load();
  s.ReceiveErrors = ch.ReceiveErrors.load();
  s.AverageLatencyMs = ch.GetAverageLatency();
  return s;
}

}  // namespace Fundamentals
}  // namespace astrovane
