#pragma once
// Every text of the main window, the Main tab, the message box and the connection dialog, in English
// (language index other than 1) and Simplified Chinese (index 1), as UTF-8.
#include <string>

#include "core/link/CommunicationDevice.h"

namespace astrovane::app {

// The pages of the main window in their order.
enum class MainPage { Main = 0, Mount = 1, Dome = 2, FocuserRotator = 3, FilterWheel = 4 };

namespace texts {

// ---- Main tab and main window
std::string MainTitle(int language);  // prefix and the program's version text
std::string DeviceInformation(int language);
std::string MountLabel(int language, bool altAzimuth);
std::string DomeLabel(int language);
std::string FocuserRotatorLabel(int language);
std::string FilterWheelLabel(int language);
std::string ConnectButton(CommunicationDevice device, bool connected, int language);
std::string ConnectionState(bool connected, int language);
std::string CommunicationStats(int language);
std::string FirmwareInfo(int language);
std::string AlpacaPortLabel(int language);
std::string AlpacaPortSettings(int language);
std::string AlpacaRetry(int language);
std::string AlpacaStatus(bool running, int port, int language);
std::string QuitWarningCaption(int language);
std::string QuitWarningText(int language);
std::string PageText(MainPage page, int language);
inline constexpr const char* kLanguageItems[2] = {"English", "简体中文"};

// ---- Message box
// The captions of its buttons, English and Chinese (the message box's table holds them).
inline constexpr const char* kOkCaption[2] = {"OK", "确定"};
inline constexpr const char* kCancelCaption[2] = {"Cancel", "取消"};
// The single OK while counting down: "OK (n)", n the begun seconds left.
std::string CountdownOkText(long long remainingMs, int language);

// ---- Connection dialog
std::string DeviceKindName(CommunicationDevice device, int language);
std::string PortSettingsTitle(CommunicationDevice device, int language);
std::string SerialChoice(int language);
std::string NetworkChoice(int language);
std::string AddressCaption(int language);
std::string SocketCaption(int language);
std::string AutoDetection(int language);
bool IsAutoDetectionText(const std::string& text);
// The port list's item of a saved port the system does not list now: "/dev/ttyUSB0 (not present)".
std::string AbsentPortItem(const std::string& port, int language);
// The three network presets (index 0, 1, 2), with the addresses the links connect to.
std::string PresetCaption(int index, int language);
std::string ErrorCaption(int language);
std::string BluetoothNotSupported(int language);
std::string AddressOutOfRange(int language);

}  // namespace texts
}  // namespace astrovane::app
