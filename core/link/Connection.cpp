/*
 * Brings the device links up and takes them down, at start-up, at the user's wish and between
 * tests. Each attempt ends in Connect, which resets the channel, picks the transport and then
 * relies on two results of the identification: the channel's Identified flag and the device's own
 * connected flag. Start-up first connects side by side the devices whose saved settings look
 * usable, then goes through the remaining ones in turn, where a port search is allowed. A program
 * stop is looked for between the steps and turns a running attempt into a failed one.
 */
#include <exception>
#include <thread>

#include "core/ErrorText.h"
#include "core/FailureLog.h"
#include "core/Log.h"
#include "core/link/Links.h"

namespace astrovane::Fundamentals {
namespace {

// Text of nothing but blanks gives an empty string, which the start-up check reads as no port. For
// " ttyUSB0\n" first is 1 and last is 7, so 7 characters are kept.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(first, last - first + 1);
}

// IsConnected also counts a rotator; this does not, so a rotator alone never makes Connect return
// true.
bool DeviceFlag(CommunicationDevice device) {
  switch (device) {
    case CommunicationDevice::Dome: return DomeConnected.load();
    case CommunicationDevice::Focuser: return FocuserConnected.load();  // the focuser's own flag
    case CommunicationDevice::FilterWheel: return FilterWheelConnected.load();
    default: return MountConnected.load();
  }
}

// Sets Connecting around an attempt, also when it throws.
bool ConnectFlagged(CommunicationDevice device, bool allowSearch) {
  CommunicationChannel& ch = GetChannel(device);
  // While this is set, ReadExactly also watches the stop descriptor, so a program stop cuts an
  // identification reply short. It has to be cleared on both ways out, or ordinary reads would
  // become cancellable too.
  ch.Connecting = true;
  bool ok = false;
  try {
    ok = Connect(device, allowSearch);
  } catch (...) {
    ch.Connecting = false;
    throw;
  }
  ch.Connecting = false;
  return ok;
}

// The serial half of a connection attempt: the saved port, else (when allowed) the search; a port that
// identified is opened again with the long time-outs.
void ConnectSerial(CommunicationDevice device, bool allowSearch) {
  CommunicationChannel& ch = GetChannel(device);
  std::string saved = GetCommunicationSetting(device, "COMPort");
  // A saved Bluetooth port is forgotten in the settings as well as here, so the attempt goes on as
  // if none had been saved.
  if (!saved.empty() && IsBluetoothPort(saved)) {
    SetCommunicationSetting(device, "COMPort", "");
    saved.clear();
  }
  if (!saved.empty()) {
    try {
      // If either check refuses the port, nothing is opened and no failure is logged; the search
      // below may still find the device.
      if (!IsPortInUse(device, saved) && ch.AssignSerialPortName(saved)) {
        OpenSerialPort(device);
        ReidentifyDevice(device);
      }
      Fundamentals::ClearFailure(DevicePlace(device, "serial port reidentification"));
    } catch (...) {
      Fundamentals::LogFailure(DevicePlace(device, "serial port reidentification"));
      ch.Identified = false;
    }
  }
  if (!ch.Identified.load() && allowSearch) SearchSerialPorts(device);
  // A stop overrides even an identification that succeeded: the reopening is skipped, and Connect
  // clears the connected flag again.
  if (ConnectingStopped()) ch.Identified = false;
  if (!ch.Identified.load()) return;
  // Identified at the short connecting time-out; the working port uses the long one.
  try {
    // The port is closed first so that the new time-outs, 3000 ms unless changed, are set before
    // it opens again. If this throws, Identified falls back to false and Connect undoes the
    // connected flag.
    ch.CloseSerialPort();
    const int ms = LinkDurations().serialConnectedTimeoutMs.load();
    ch.SerialPort->SetTimeouts(ms, ms);
    OpenSerialPort(device);
    Fundamentals::ClearFailure(DevicePlace(device, "serial port reopen"));
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "serial port reopen"));
    ch.Identified = false;
  }
}

}  // namespace

// Exceptions from opening or identifying end here: they are logged and count as not identified, so
// the caller just gets false.
bool Connect(CommunicationDevice device, bool allowSearch) {
  CommunicationChannel& ch = GetChannel(device);
  try {
    ResetChannel(device);
    ch.LossStartMs = 0;
    // The one place the kind of link is chosen; from here on everything asks the transport.
    const bool socket = UsesSocket(device);
    ch.UseTransport(socket);
    if (ConnectingStopped()) {
      ch.Identified = false;  // the program stops: nothing is opened any more
    } else if (socket) {
      ConnectSocket(device);
    } else {
      ConnectSerial(device, allowSearch);
    }
    Fundamentals::ClearFailure(DevicePlace(device, "device connection"));
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "device connection"));
    ch.Identified = false;
  }
  if (!ch.Identified.load()) {
    // ClearConnected tells whether the flag was set, so the event is raised only on a real change,
    // and not at all during a recovery.
    if (ClearConnected(device) && !ch.Recovering.load()) RaiseConnectionStateChanged(device, false);
    return false;
  }
  return DeviceFlag(device);
}

// The channel's lock is held for the whole attempt, so commands from other threads wait;
// SendCommand and ReceiveReply take it again on this thread. The final event is raised after the
// lock is released, and also when nothing changed, so subscribers hear the outcome of each
// request.
bool ConnectByUser(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  bool ok = false;
  {
    std::lock_guard lock(ch.SyncRoot);
    ch.UserDisconnected = false;
    ch.Lost = false;
    ch.LossStartMs = 0;
    if (ClearConnected(device)) RaiseConnectionStateChanged(device, false);
    try {
      ok = ConnectFlagged(device, true);
      Fundamentals::ClearFailure(DevicePlace(device, "device reconnection"));
    } catch (...) {
      Fundamentals::LogFailure(DevicePlace(device, "device reconnection"));
      ok = false;
    }
  }
  // Only a successful attempt starts the error run and the statistics afresh; after a failed one
  // the old figures remain.
  if (ok) {
    ch.ConsecutiveErrors = 0;
    ch.ResyncPending = false;
    ch.ResetStatistics();
  }
  RaiseConnectionStateChanged(device, ok);
  return ok;
}

// Waits for a running exchange, since that holds the same lock. A second call in a row raises no
// event, because the connected flag is already clear.
void DisconnectByUser(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  std::lock_guard lock(ch.SyncRoot);
  ch.UserDisconnected = true;
  ch.Lost = false;
  ch.LossStartMs = 0;
  Disconnect(device);
  if (ClearConnected(device)) RaiseConnectionStateChanged(device, false);
}

// The result is dropped and an exception is logged, so one device's failure does not keep
// ConnectRemainingAtStartup from the next.
void ConnectAtStartup(CommunicationDevice device, bool allowSearch) {
  try {
    ConnectFlagged(device, allowSearch);
    Fundamentals::ClearFailure(DevicePlace(device, "start-up connection"));
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "start-up connection"));
    // the device stays disconnected; the user connects it later
  }
}

// Returns false when no device qualifies or when two share a serial port. In the second case the
// array is left partly filled: if mount and focuser name the same port, eligible[0] is already
// true when the focuser, index 2, ends the search. The caller must then ignore the array.
bool FindStartupEligibleDevices(std::array<bool, 4>& eligible) {
  eligible.fill(false);
  std::array<std::string, 4> ports;
  bool any = false;
  for (CommunicationDevice device : kAllDevices) {
    const int i = DeviceIndex(device);
    if (UsesSocket(device)) {
      // A socket device leaves its ports entry empty, so it cannot clash with a serial port below.
      eligible[i] = IsSocketSettingUsable(device);
    } else {
      const std::string port = Trim(GetCommunicationSetting(device, "COMPort"));
      if (!port.empty() && !IsBluetoothPort(port) && IsSerialPortListed(port)) {
        // Two links on one port cannot be connected side by side.
        for (int j = 0; j < i; ++j)
          if (eligible[j] && ports[j] == port) return false;
        eligible[i] = true;
        ports[i] = port;
      }
    }
    any = any || eligible[i];
  }
  return any;
}

// Each thread tries its saved settings only, without a search. An exception leaving a thread would
// end the program, so it is kept in that device's own slot; the slots need no lock because they
// are read only after the joins.
void ConnectEligibleInParallel(const std::array<bool, 4>& eligible) {
  std::vector<std::thread> threads;
  std::vector<std::exception_ptr> errors(4);
  for (CommunicationDevice device : kAllDevices) {
    const int i = DeviceIndex(device);
    if (!eligible[i]) continue;
    threads.emplace_back([device, i, &errors] {
      try {
        ConnectFlagged(device, false);
      } catch (...) {
        errors[static_cast<std::size_t>(i)] = std::current_exception();
      }
    });
  }
  for (auto& t : threads) t.join();
  std::string text;
  int failures = 0;
  for (const auto& e : errors) {
    if (!e) continue;
    if (failures++ > 0) text += "; ";
    text += DescribeOutermostError(e);
  }
  if (failures > 0) WriteLog("ERROR: Parallel startup connection failed: " + text);
}

// A null list means that nothing was tried yet, so all the devices get their turn. A device marked
// eligible is skipped even if its parallel attempt failed.
void ConnectRemainingAtStartup(bool allowSearch, const std::array<bool, 4>* eligible) {
  for (CommunicationDevice device : kAllDevices) {
    if (ConnectingStopped()) return;
    if (!eligible || !(*eligible)[DeviceIndex(device)]) ConnectAtStartup(device, allowSearch);
  }
}

void ConnectAllAtStartup() {
  if (ConnectingStopped()) return;
  std::array<bool, 4> eligible{};
  if (!FindStartupEligibleDevices(eligible)) {
    ConnectRemainingAtStartup(true, nullptr);
    return;
  }
  // This returns only after its threads have ended, so the searches that follow do not run beside
  // them.
  ConnectEligibleInParallel(eligible);
  ConnectRemainingAtStartup(true, &eligible);
}

// Puts each channel back to an unused serial link under its lock. The connected flags are cleared
// at the end without raising events from here.
void ResetLinksForTesting() {
  for (CommunicationDevice device : kAllDevices) {
    CommunicationChannel& ch = GetChannel(device);
    std::lock_guard lock(ch.SyncRoot);
    Disconnect(device);
    ch.RenewPorts();
    ch.SetLastResponse("");
    ch.SetLossMessage("");
    ch.LossStartMs = 0;
    ch.ConsecutiveErrors = 0;
    ch.ResetStatistics();
    ch.Lost = false;
    ch.Recovering = false;
    ch.UserDisconnected = false;
    ch.Connecting = false;
    ch.Identified = false;
    ch.UseTransport(false);
    ch.ResyncPending = false;
  }
  ClearAllConnected();
}

}  // namespace astrovane::Fundamentals
