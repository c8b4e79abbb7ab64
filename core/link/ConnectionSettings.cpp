/*
 * Stores each device's link settings under its own key prefix and turns them into a network
 * address or a yes or no for the start-up. Some settings also live under a second key, which is
 * read when the first is empty and written together with it. The preset addresses are shared by
 * all threads and are therefore copied out under a mutex.
 */
#include <mutex>

#include "core/Settings.h"
#include "core/link/Links.h"
#include "platform/Numbers.h"

namespace astrovane::Fundamentals {
namespace {
const char* Prefix(CommunicationDevice device) {
  switch (device) {
    case CommunicationDevice::Dome: return "DomeCommunication";
    case CommunicationDevice::Focuser: return "FocuserCommunication";
    case CommunicationDevice::FilterWheel: return "FilterWheelCommunication";
    default: return "MountCommunication";
  }
}

std::mutex g_presetMutex;
// The maker's adapters answer on these fixed addresses.
NetworkPreset g_builtIn{"192.168.4.1", 8080};
NetworkPreset g_adapter{"10.10.100.254", 8899};
}  // namespace

// An empty value counts as missing. For the mount, "Type" is looked up as "MountCommunicationType"
// and then as "CommunicationType"; the dome and the focuser have no second key.
std::string GetCommunicationSetting(CommunicationDevice device, const std::string& suffix) {
  std::string value = GetSetting(std::string(Prefix(device)) + suffix);
  if (value.empty() && device == CommunicationDevice::Mount) value = GetSetting("Communication" + suffix);
  if (value.empty() && device == CommunicationDevice::FilterWheel && suffix == "COMPort")
    value = GetFilterWheelSetting("CommunicationCOMPort");
  return value;
}

// Both keys are written because clearing only the first would let the fallback bring the old value
// back.
void SetCommunicationSetting(CommunicationDevice device, const std::string& suffix, const std::string& value) {
  SetSetting(std::string(Prefix(device)) + suffix, value);
  if (device == CommunicationDevice::Mount) SetSetting("Communication" + suffix, value);
  if (device == CommunicationDevice::FilterWheel && suffix == "COMPort")
    SetFilterWheelSetting("CommunicationCOMPort", value);
}

// Only the mount and the dome can use a socket, and only with the exact text "1"; an empty setting
// means serial.
bool UsesSocket(CommunicationDevice device) {
  if (device == CommunicationDevice::Focuser || device == CommunicationDevice::FilterWheel) return false;
  return GetCommunicationSetting(device, "Type") == "1";
}

NetworkPreset BuiltInNetworkPreset() {
  std::lock_guard lock(g_presetMutex);
  return g_builtIn;
}

NetworkPreset AdapterNetworkPreset() {
  std::lock_guard lock(g_presetMutex);
  return g_adapter;
}

void SetNetworkPresetsForTesting(NetworkPreset builtIn, NetworkPreset adapter) {
  std::lock_guard lock(g_presetMutex);
  g_builtIn = std::move(builtIn);
  g_adapter = std::move(adapter);
}

namespace {
// The four parts are joined unchecked, so callers have to test the result with ParseIPv4.
std::string CustomAddressText(CommunicationDevice device) {
  return GetCommunicationSetting(device, "IPSegment1") + "." + GetCommunicationSetting(device, "IPSegment2") +
         "." + GetCommunicationSetting(device, "IPSegment3") + "." + GetCommunicationSetting(device, "IPSegment4");
}
}  // namespace

// "1" picks the adapter, "2" the user's own address, and everything else, an empty setting
// included, the built-in one.
NetworkPreset ChooseNetworkAddress(CommunicationDevice device) {
  const std::string preset = GetCommunicationSetting(device, "EthernetPreset");
  if (preset == "1") return AdapterNetworkPreset();
  if (preset == "2") {
    std::string address = CustomAddressText(device);
    if (!ParseIPv4(address)) address = "0.0.0.0";  // never connects
    // Text that is not a number becomes port 0; the range is tested in IsSocketSettingUsable, not
    // here.
    const auto port = num::ParseInt32(GetCommunicationSetting(device, "Socket"));
    return {address, port ? *port : 0};
  }
  return BuiltInNetworkPreset();
}

// Only a custom address can be unusable. Its port must lie in 1 to 65535, so 0 and 65536 are both
// refused.
bool IsSocketSettingUsable(CommunicationDevice device) {
  if (GetCommunicationSetting(device, "EthernetPreset") != "2") return true;
  const auto port = num::ParseInt32(GetCommunicationSetting(device, "Socket"));
  if (!port || *port < 1 || *port > 65535) return false;
  return ParseIPv4(CustomAddressText(device));
}

}  // namespace astrovane::Fundamentals
