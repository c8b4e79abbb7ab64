#pragma once
// The device links: settings, transports, the command exchange, identification, loss and recovery,
// connecting and disconnecting. Every operation here reports failure through the link's state and
// its return value; none throws to its caller.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/link/CommunicationChannel.h"
#include "core/link/CommunicationDevice.h"
#include "core/link/LinkDurations.h"
#include "core/link/LinkState.h"
#include "core/ui/UiBridge.h"

namespace astrovane::Fundamentals {

// ---- Connection settings (mount store; "Communication" + suffix is the mount's older key, the
// filter-wheel store's "CommunicationCOMPort" the filter wheel's) ----
// Suffixes: "Type", "COMPort", "EthernetPreset", "IPSegment1".."IPSegment4", "Socket".
std::string GetCommunicationSetting(CommunicationDevice device, const std::string& suffix);
void SetCommunicationSetting(CommunicationDevice device, const std::string& suffix, const std::string& value);
// False for Focuser and FilterWheel; otherwise "Type" is exactly "1".
bool UsesSocket(CommunicationDevice device);

// The fixed network presets (address and port). The program never changes them; tests point them at
// the loopback simulator.
struct NetworkPreset {
  std::string address;
  int port;
};
NetworkPreset BuiltInNetworkPreset();  // "EthernetPreset" other than "1" and "2": port 8080
NetworkPreset AdapterNetworkPreset();  // "EthernetPreset" = "1": the Wi-Fi adapter, port 8899
void SetNetworkPresetsForTesting(NetworkPreset builtIn, NetworkPreset adapter);
// The address and port a link's settings choose (custom: the four segments and "Socket"; an address
// that does not parse becomes "0.0.0.0", a port that does not parse 0).
NetworkPreset ChooseNetworkAddress(CommunicationDevice device);

// ---- Serial ports ----
// The ports of the last refresh (at most 255, no Bluetooth ports, trimmed); shared with the
// connection dialog.
std::vector<std::string> SerialPortNames();
int SerialPortCount();
void RefreshSerialPortList();
// The system lists this (trimmed) name now; letter case counts.
bool IsSerialPortListed(const std::string& portName);
// "COM7" style numbers: trimmed, "COM" (any case) dropped when longer than three characters, above 0.
bool TryParseComPortNumber(const std::string& portName, int& number);
// A Bluetooth serial port: libserialport reports a Bluetooth transport for it (table rebuilt at most
// once a second), or it is an rfcomm device.
bool IsBluetoothPort(const std::string& portName);
// Another link, identified over its serial port, uses exactly this name.
bool IsPortInUse(CommunicationDevice device, const std::string& portName);
// Whether the port can be opened now (opened and closed again at once).
bool ProbeSerialPort(CommunicationDevice device, const std::string& portName);
// Probes the name the link's serial port carries, then opens it; clears Identified on failure.
void OpenSerialPort(CommunicationDevice device);
// Tries the listed ports (the saved one first) until the device identifies; saves the port found.
void SearchSerialPorts(CommunicationDevice device);

// ---- Sockets ----
bool OpenSocket(CommunicationDevice device, const std::string& addressText, int port);
bool TryConnectSocketAndIdentify(CommunicationDevice device, CommunicationChannel& channel,
                                 const std::string& addressText, int port, int ioTimeoutMs, int tries);
// The whole network connection of a link; leaves Identified set on success.
void ConnectSocket(CommunicationDevice device);
// "EthernetPreset" other than "2", or a custom port 1..65535 and an address that parses.
bool IsSocketSettingUsable(CommunicationDevice device);

// ---- Closing ----
void Disconnect(CommunicationDevice device);
void DisconnectAll();
// Disconnect, fresh port objects, clean state (the start of every connection attempt).
void ResetChannel(CommunicationDevice device);

// ---- The exchange ----
// Writes one command (non-ASCII characters become '?'); a failure is counted, logged and reported.
void SendCommand(CommunicationDevice device, const std::string& command);
// Reads and judges one reply of replyLength characters; an invalid reply comes back as that many
// blanks. Length 0 reads nothing and returns "".
std::string ReceiveReply(CommunicationDevice device, int replyLength);
// The pair under the link's lock.
std::string SendCommandAndReceive(CommunicationDevice device, const std::string& command, int replyLength);
// For callers that reject a reply themselves: one receive error, resynchronisation, one log line.
void RecordReceiveError(CommunicationDevice device, const std::string& text);

// ---- Identification (":DeviceInfo#", 13 characters) ----
void IdentifyDevice(CommunicationDevice device);
void ReidentifyDevice(CommunicationDevice device);
// Interprets the link's LastResponse; the outcome is the connected flag, mirrored in Identified.
void ParseDeviceInfo(CommunicationDevice device);
void ParseFocuserInfo();
void ParseFilterWheelInfo();
// Mount model codes the program supports.
bool IsAcceptedMountModel(int code);

// ---- Loss and recovery ----
void ReportCommunicationLoss(CommunicationDevice device, CommunicationChannel& channel, const std::string& message);
void CheckCommunicationLoss(CommunicationDevice device, CommunicationChannel& channel);
void DeclareCommunicationLoss(CommunicationDevice device, CommunicationChannel& channel, const std::string& message);
void AttemptCommunicationRecovery(CommunicationDevice device, CommunicationChannel& channel);
// Ends the grace checks and reconnection loops at their next wait (shut-down) and waits for them,
// at most timeoutMs; later reports start nothing until ResumeLinkBackgroundWork.
void StopLinkBackgroundWork(int timeoutMs = 10000);
void ResumeLinkBackgroundWork();
// Wakes the pauses of the grace checks and reconnection loops so that they look at their stops again.
void WakeLinkBackgroundWork();
// Grace checks and reconnection loops running now.
int RunningLinkTasks();

// ---- Connecting ----
// One complete connection attempt; true when the device is identified and connected. Takes no lock
// itself: callers hold the link's lock, except at start-up.
bool Connect(CommunicationDevice device, bool allowSearch);
// The Main tab's connect button (with search) and disconnect button.
bool ConnectByUser(CommunicationDevice device);
void DisconnectByUser(CommunicationDevice device);
// The start-up connection of the four devices (before any window or relay exists); raises no event.
void ConnectAtStartup(CommunicationDevice device, bool allowSearch);
void ConnectAllAtStartup();
// Which devices start-up may connect straight away from what is saved; false when there is none, or
// when two serial links would share one port.
bool FindStartupEligibleDevices(std::array<bool, 4>& eligible);
void ConnectEligibleInParallel(const std::array<bool, 4>& eligible);
void ConnectRemainingAtStartup(bool allowSearch, const std::array<bool, 4>* eligible);

// ---- The program's stop ----
// From the stop on, no connection attempt (start-up, user, reconnection) opens, probes, identifies or
// saves anything, and the waits of one in progress (the connect, the identification reply, the pauses
// between tries, the port search) end at once. The exchanges of connected links go on as before. One
// way: the program ends after it.
void StopConnecting();
bool ConnectingStopped();
// Readable from the stop on; the waits of connection attempts poll it beside their own descriptor.
// -1 when it could not be made (the stop is then seen between the waits only).
int ConnectingStopFd();
// Waits ms unless the stop comes meanwhile; false when it has come.
bool PauseUnlessConnectingStopped(int ms);
// For tests: connecting works again.
void ResumeConnectingForTesting();

// For tests: every link closed and reset to its initial state, flags and counters cleared.
void ResetLinksForTesting();

}  // namespace astrovane::Fundamentals
