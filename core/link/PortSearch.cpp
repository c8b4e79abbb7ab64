/*
 * Keeps the list of usable serial ports, opens and probes ports, and brings a link up over serial
 * or network by asking the device to identify itself. Identified on the link's channel carries the
 * outcome: the opening functions clear it on failure, and the searching and connecting ones read
 * it after ReidentifyDevice. The port list and the Bluetooth table are shared between threads,
 * each behind its own mutex. Attempts look at ConnectingStopped between steps, so a stop ends them
 * with Identified false and the port or socket given up.
 */
#include <algorithm>
#include <memory>
#include <mutex>

#include "core/FailureLog.h"
#include "core/link/Links.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::Fundamentals {
namespace {
constexpr std::size_t kMaxListedPorts = 255;

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(first, last - first + 1);
}

std::mutex g_listMutex;
std::vector<std::string> g_portNames;

// The names are stored trimmed, as IsBluetoothPort looks them up. builtTicks counts 10000 per
// millisecond of the steady clock.
struct BluetoothTable {
  std::vector<std::string> names;
  std::int64_t builtTicks = 0;
};
// Replaced whole at each rebuild; the mutex guards only the pointer.
std::mutex g_bluetoothMutex;
std::shared_ptr<const BluetoothTable> g_bluetooth;

// Looks at the part after the last slash, so "/dev/rfcomm0" and "rfcomm0" both match.
bool IsRfcommName(const std::string& name) {
  const auto slash = name.find_last_of('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  return base.rfind("rfcomm", 0) == 0;
}

// The ports are listed without holding the mutex, so a slow listing doesn't block other readers.
// Two threads may therefore rebuild at the same time; the later store wins, and each returns its
// own complete table.
std::shared_ptr<const BluetoothTable> GetBluetoothTable() {
  const std::int64_t now = SteadyMilliseconds() * 10000;  // an age: the steady clock
  std::shared_ptr<const BluetoothTable> table;
  {
    std::lock_guard lock(g_bluetoothMutex);
    table = g_bluetooth;
  }
  const std::int64_t maxAge = static_cast<std::int64_t>(LinkDurations().bluetoothCacheMs.load()) * 10000;
  // With a limit of 1000 ms, a table built at 5000 ms serves until 5999 ms and is rebuilt at 6000
  // ms.
  if (table && now >= table->builtTicks && now - table->builtTicks < maxAge) return table;
  auto fresh = std::make_shared<BluetoothTable>();
  try {
    for (const auto& p : ListSystemSerialPorts())
      if (p.bluetooth || IsRfcommName(p.name)) fresh->names.push_back(Trim(p.name));
    Fundamentals::ClearFailure("Bluetooth serial port list");
  } catch (...) {
    Fundamentals::LogFailure("Bluetooth serial port list");
    // the marks made so far stand
  }
  // Set after a failed listing too, so a partial or empty table is kept for the full age before
  // the next try.
  fresh->builtTicks = now;
  std::shared_ptr<const BluetoothTable> result = fresh;
  std::lock_guard lock(g_bluetoothMutex);
  g_bluetooth = result;
  return result;
}
}  // namespace

// Returns a copy, so a caller can walk it while another thread refreshes the list.
std::vector<std::string> SerialPortNames() {
  std::lock_guard lock(g_listMutex);
  return g_portNames;
}

int SerialPortCount() {
  std::lock_guard lock(g_listMutex);
  return static_cast<int>(g_portNames.size());
}

// Builds the new list aside and swaps it in at the end: if the listing throws, the previous list
// stays. Skipped ports don't count towards the limit.
void RefreshSerialPortList() {
  std::vector<std::string> names;
  for (const auto& p : ListSystemSerialPorts()) {
    if (names.size() >= kMaxListedPorts) break;
    if (Trim(p.name).empty() || IsBluetoothPort(p.name)) continue;
    names.push_back(Trim(p.name));
  }
  std::lock_guard lock(g_listMutex);
  g_portNames = std::move(names);
}

// Asks the system afresh instead of using the refreshed list, because the loss check needs to know
// whether the port exists now. Bluetooth ports count here, and an empty name is never listed.
bool IsSerialPortListed(const std::string& portName) {
  const std::string name = Trim(portName);
  if (name.empty()) return false;
  for (const auto& p : ListSystemSerialPorts())
    if (Trim(p.name) == name) return true;
  return false;
}

// "COM7" gives 7 and " com12 " gives 12, while "COM0" is refused. On false, number keeps its old
// value.
bool TryParseComPortNumber(const std::string& portName, int& number) {
  std::string text = Trim(portName);
  if (text.size() > 3 && (text[0] == 'C' || text[0] == 'c') && (text[1] == 'O' || text[1] == 'o') &&
      (text[2] == 'M' || text[2] == 'm'))
    text = text.substr(3);
  const auto n = num::ParseInt32(text);
  if (!n || *n <= 0) return false;
  number = *n;
  return true;
}

bool IsBluetoothPort(const std::string& portName) {
  const std::string name = Trim(portName);
  if (name.empty()) return false;
  if (IsRfcommName(name)) return true;
  const auto table = GetBluetoothTable();
  return std::find(table->names.begin(), table->names.end(), name) != table->names.end();
}

bool IsPortInUse(CommunicationDevice device, const std::string& portName) {
  if (portName.empty()) return false;
  for (CommunicationDevice other : kAllDevices) {
    if (other == device) continue;
    CommunicationChannel& ch = GetChannel(other);
    if (ch.Identified.load() && ch.OccupiedPortName() == portName) return true;
  }
  return false;
}

bool ProbeSerialPort(CommunicationDevice device, const std::string& portName) {
  try {
    SerialTransport probe(115200, LinkDurations().serialConnectingTimeoutMs.load());
    const bool opened = probe.SetPortName(portName) && probe.Open();
    // Closed before returning, since OpenSerialPort opens the same port through the link's own
    // object right afterwards.
    if (opened) probe.Close();
    // A port that is merely busy or gone is an answer, not a failure of the probe.
    Fundamentals::ClearFailure(DevicePlace(device, "serial port probe"));
    return opened;
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "serial port probe"));
    return false;
  }
}

// Success leaves Identified as it was; an open port says nothing yet about the device behind it.
void OpenSerialPort(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  try {
    if (!ch.SerialPort || !ProbeSerialPort(device, ch.SerialPort->PortName()) || !ch.SerialPort->Open())
      ch.Identified = false;
    Fundamentals::ClearFailure(DevicePlace(device, "serial port reopen"));
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "serial port reopen"));
    ch.Identified = false;
  }
}

void SearchSerialPorts(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  if (ConnectingStopped()) {
    ch.Identified = false;
    return;
  }
  RefreshSerialPortList();
  std::vector<std::string> names = SerialPortNames();
  const std::string saved = GetCommunicationSetting(device, "COMPort");
  if (!saved.empty()) {
    auto it = std::find(names.begin(), names.end(), saved);
    // Moves the saved port to the front and keeps the order of the rest: A, B, C with C saved
    // becomes C, A, B. A saved port that isn't listed is not tried.
    if (it != names.end()) std::rotate(names.begin(), it, it + 1);
  }
  for (const auto& name : names) {
    if (ConnectingStopped()) break;
    if (IsPortInUse(device, name)) {
      ch.Identified = false;
      continue;
    }
    try {
      if (ch.AssignSerialPortName(name)) {
        OpenSerialPort(device);
        ReidentifyDevice(device);
        // A search the stop cut short saves nothing, not even a port that had just answered.
        if (ch.Identified.load() && !ConnectingStopped()) {
          SetCommunicationSetting(device, "COMPort", name);
          Fundamentals::ClearFailure(DevicePlace(device, "serial port identification"));
          return;
        }
      }
      Fundamentals::ClearFailure(DevicePlace(device, "serial port identification"));
    } catch (...) {
      Fundamentals::LogFailure(DevicePlace(device, "serial port identification"));
      ch.Identified = false;
    }
    // Reached by each port that was tried without success, so it is released before the next one
    // is opened.
    ch.CloseSerialPort();
  }
  ch.Identified = false;
}

// Never sets Identified, only clears it. A failed connect also gets a new socket, so the next
// attempt doesn't start on the used one.
bool OpenSocket(CommunicationDevice device, const std::string& addressText, int port) {
  CommunicationChannel& ch = GetChannel(device);
  try {
    const bool connected =
        ParseIPv4(addressText) && ch.Socket &&
        !ConnectingStopped() &&
        ch.Socket->ConnectWithTimeout(addressText, port, LinkDurations().socketConnectTimeoutMs.load(),
                                      ConnectingStopFd());
    Fundamentals::ClearFailure(DevicePlace(device, "network connection"));
    if (connected) return true;
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "network connection"));
  }
  ch.Identified = false;
  ch.RenewSocket();
  return false;
}

bool TryConnectSocketAndIdentify(CommunicationDevice device, CommunicationChannel& channel,
                                 const std::string& addressText, int port, int ioTimeoutMs, int tries) {
  channel.Identified = true;  // provisionally: "not failed yet"
  channel.RenewSocket();
  OpenSocket(device, addressText, port);
  // OpenSocket's failure is read from the flag set above, not from its return value.
  if (!channel.Identified.load()) return false;
  channel.SetSocketTimeouts(ioTimeoutMs);
  for (int i = 0; i < tries; ++i) {
    if (i == 0) {
      if (!PauseUnlessConnectingStopped(LinkDurations().identifyFirstPauseMs.load())) break;
    } else {
      // Identified is already false here, because the previous try ended without it.
      if (!channel.Socket || !channel.Socket->Connected()) return false;
      if (!PauseUnlessConnectingStopped(LinkDurations().identifyNextPauseMs.load())) break;
    }
    ReidentifyDevice(device);
    if (channel.Identified.load()) return true;
  }
  channel.Identified = false;  // also when the stop ended the pause before any try
  return false;
}

// Makes up to three identification tries: one on a first connection with its own timeout, then two
// on a fresh connection with the regular timeout.
void ConnectSocket(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  try {
    const NetworkPreset target = ChooseNetworkAddress(device);
    const LinkDurationSettings& d = LinkDurations();
    bool ok = TryConnectSocketAndIdentify(device, ch, target.address, target.port,
                                          d.socketFirstAttemptTimeoutMs.load(), 1);
    if (!ok && !ConnectingStopped())
      ok = TryConnectSocketAndIdentify(device, ch, target.address, target.port, d.socketTimeoutMs.load(), 2);
    Fundamentals::ClearFailure(DevicePlace(device, "network reconnection"));
    if (ok) {
      // The first attempt may have succeeded under its own timeout; the exchanges that follow need
      // the regular one.
      ch.SetSocketTimeouts(d.socketTimeoutMs.load());
      return;
    }
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "network reconnection"));
  }
  ch.CloseSocket();
  ch.Socket = CreateSocket();
  ch.Identified = false;
}

// Callers such as ResetChannel already hold SyncRoot, so that lock must stay recursive. The
// connected flag is left alone: clearing it and raising the event is up to the caller.
void Disconnect(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  std::lock_guard lock(ch.SyncRoot);
  try {
    ch.CloseSocket();
    Fundamentals::ClearFailure(DevicePlace(device, "socket close"));
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "socket close"));
  }
  // A separate try block, so a socket that fails to close doesn't keep the serial port open.
  try {
    ch.CloseSerialPort();
    Fundamentals::ClearFailure(DevicePlace(device, "serial port close"));
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "serial port close"));
  }
  ch.Identified = false;
}

void DisconnectAll() {
  for (CommunicationDevice device : kAllDevices) Disconnect(device);
}

// Closes the old ports before replacing them. Lost is cleared as well, which is why the
// reconnection loop sets it again after a failed attempt.
void ResetChannel(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  std::lock_guard lock(ch.SyncRoot);
  Disconnect(device);
  ch.RenewPorts();
  ch.SetLastResponse("");
  ch.ResyncPending = false;
  ch.Lost = false;
  ch.ConsecutiveErrors = 0;
}

}  // namespace astrovane::Fundamentals
