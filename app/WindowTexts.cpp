/*
 * Builds the texts of the windows in English or Chinese. IsChinese turns the language index into a
 * yes or no, which picks one of two literals, mostly through ByLanguage. Nothing here changes or
 * remembers the language, so a text already on screen stays as it is until a caller asks again
 * with the new index. Device and page texts come from tables indexed by the enum's number, which
 * makes the row order part of the logic. Titles, the port status and preset captions add values at
 * the time of the call.
 */
#include "app/WindowTexts.h"

#include "core/Language.h"
#include "core/ProgramInfo.h"
#include "core/link/Links.h"

namespace astrovane::app::texts {
namespace {

// Holds plain pointers to literals, so the tables below can be constexpr and a copied Pair stays
// valid.
struct Pair {
  const char* english;
  const char* chinese;
};

}  // namespace

std::string MainTitle(int language) {
  return ByLanguage(IsChinese(language), "Velsant Astrovane ", "维岚星舵 ") + Fundamentals::ProgramVersionText();
}
std::string DeviceInformation(int language) {
  return ByLanguage(IsChinese(language), "Device Information", "设备信息");
}
// English has one word for both mount types, so altAzimuth matters only in Chinese.
std::string MountLabel(int language, bool altAzimuth) {
  if (!IsChinese(language)) return "Mount:";
  return altAzimuth ? "经纬仪:" : "赤道仪:";
}
std::string DomeLabel(int language) { return ByLanguage(IsChinese(language), "Dome:", "圆顶:"); }
std::string FocuserRotatorLabel(int language) {
  return ByLanguage(IsChinese(language), "Focuser/Rotator:", "调焦座/相机旋转器:");
}
std::string FilterWheelLabel(int language) { return ByLanguage(IsChinese(language), "Filter Wheel:", "滤镜轮:"); }

// The button names the action a click would take, not the state: a connected device gets the
// "Disconnect" text. Rows must follow the numeric order of CommunicationDevice.
std::string ConnectButton(CommunicationDevice device, bool connected, int language) {
  static constexpr Pair kConnect[4] = {{"Connect Mount", "连接赤道仪"},
                                       {"Connect Dome", "连接圆顶"},
                                       {"Connect Focuser/Rotator", "连接调焦座/相机旋转器"},
                                       {"Connect Filter Wheel", "连接滤镜轮"}};
  static constexpr Pair kDisconnect[4] = {{"Disconnect Mount", "断开赤道仪连接"},
                                          {"Disconnect Dome", "断开圆顶连接"},
                                          {"Disconnect Focuser/Rotator", "断开调焦座/相机旋转器连接"},
                                          {"Disconnect Filter Wheel", "断开滤镜轮连接"}};
  // The mask keeps the index within the four rows whatever the enum holds: 2 stays 2, while 5
  // would wrap to row 1.
  const auto index = static_cast<int>(device) & 3;
  const Pair& text = connected ? kDisconnect[index] : kConnect[index];
  return ByLanguage(IsChinese(language), text.english, text.chinese);
}
std::string ConnectionState(bool connected, int language) {
  return connected ? ByLanguage(IsChinese(language), "Connected", "已连接")
                   : ByLanguage(IsChinese(language), "Disconnected", "已断开");
}
std::string CommunicationStats(int language) {
  return ByLanguage(IsChinese(language), "Communication Stats", "通讯统计");
}
std::string FirmwareInfo(int language) { return ByLanguage(IsChinese(language), "Firmware Info", "固件信息"); }
std::string AlpacaPortLabel(int language) {
  return ByLanguage(IsChinese(language), "ASCOM Alpaca Port:", "ASCOM Alpaca端口:");
}
std::string AlpacaPortSettings(int language) {
  return ByLanguage(IsChinese(language), "Alpaca Port Settings", "Alpaca端口设置");
}
std::string AlpacaRetry(int language) { return ByLanguage(IsChinese(language), "Retry Alpaca", "重试Alpaca"); }
// The prefix brings the opening bracket and the shared tail closes it, so running with port 5000
// in English gives "Connected (Port 5000)". The port is shown in the stopped state too.
std::string AlpacaStatus(bool running, int port, int language) {
  const Pair prefix = running ? Pair{"Connected (Port ", "已连接 (端口 "} : Pair{"Disconnected (Port ", "已断开 (端口 "};
  return ByLanguage(IsChinese(language), prefix.english, prefix.chinese) + std::to_string(port) + ")";
}
std::string QuitWarningCaption(int language) { return ByLanguage(IsChinese(language), "Warning", "警告"); }
std::string QuitWarningText(int language) {
  return ByLanguage(IsChinese(language),
                    "Quit this application will terminate all the connections between the ASCOM driver and Velsant "
                    "devices!",
                    "退出此程序将会中断所有ASCOM驱动和Velsant(维岚)设备之间的连接！");
}
// Unlike the device tables, this index is not masked, since five rows do not fit a bit mask: page
// must be one of the MainPage values 0 to 4, and a new page needs its row here.
std::string PageText(MainPage page, int language) {
  static constexpr Pair kPages[5] = {{"Main", "主页"},
                                     {"Mount", "赤道仪"},
                                     {"Dome", "圆顶"},
                                     {"Focuser/Rotator", "调焦座/相机旋转器"},
                                     {"Filter Wheel", "滤镜轮"}};
  const Pair& text = kPages[static_cast<int>(page)];
  return ByLanguage(IsChinese(language), text.english, text.chinese);
}

// Adding 999 before the integer division rounds up, yet full seconds stay put: 9000 ms gives 9999
// / 1000 = 9. Zero or a negative rest shows 0.
std::string CountdownOkText(long long remainingMs, int language) {
  // The begun seconds: 9001 ms shows 10, 1 ms shows 1.
  const long long seconds = remainingMs <= 0 ? 0 : (remainingMs + 999) / 1000;
  // The captions are bare char pointers and " (" is a literal, so the left side is made a
  // std::string for + to join them.
  return std::string(ByLanguage(IsChinese(language), kOkCaption[0], kOkCaption[1])) + " (" + std::to_string(seconds) +
         ")";
}

// The Chinese mount name covers both mount types, because no altAzimuth flag is at hand here as it
// is in MountLabel.
std::string DeviceKindName(CommunicationDevice device, int language) {
  static constexpr Pair kKinds[4] = {
      {"Mount", "赤道/经纬仪"}, {"Dome", "圆顶"}, {"Focuser/Rotator", "调焦座/相机旋转器"}, {"Filter Wheel", "滤镜轮"}};
  const Pair& text = kKinds[static_cast<int>(device) & 3];
  return ByLanguage(IsChinese(language), text.english, text.chinese);
}
// The languages are built separately because their spacing differs: Chinese joins the device kind
// directly to the closing words, English puts a space between.
std::string PortSettingsTitle(CommunicationDevice device, int language) {
  if (IsChinese(language))
    return "维岚星舵 " + Fundamentals::ProgramVersionText() + " " + DeviceKindName(device, language) + "连接设定";
  return "Velsant Astrovane " + Fundamentals::ProgramVersionText() + " " + DeviceKindName(device, language) +
         " Connection Settings";
}
std::string SerialChoice(int language) {
  return ByLanguage(IsChinese(language), "RS-232 / USB Port", "RS-232 / USB接口");
}
std::string NetworkChoice(int language) {
  return ByLanguage(IsChinese(language), "Wi-Fi / Ethernet", "Wi-Fi / 以太网");
}
std::string AddressCaption(int language) { return ByLanguage(IsChinese(language), "IP Address", "IP地址"); }
std::string SocketCaption(int language) { return ByLanguage(IsChinese(language), "Socket", "端口号"); }
std::string AutoDetection(int language) { return ByLanguage(IsChinese(language), "Auto Detection", "自动检测"); }
// Compares with both languages, so an entry made before a language switch is still recognised. The
// match is exact, and the two literals must stay the same as those in AutoDetection.
bool IsAutoDetectionText(const std::string& text) { return text == "Auto Detection" || text == "自动检测"; }
// The result is a display text: its suffix depends on the language, so it does not equal the bare
// port name.
std::string AbsentPortItem(const std::string& port, int language) {
  return port + ByLanguage(IsChinese(language), " (not present)", " (未检测到)");
}
// The first two captions read address and port from the presets themselves, so they follow a
// change there. An index other than 0 or 1, negative ones included, gives "Custom".
std::string PresetCaption(int index, int language) {
  if (index == 0) {
    const auto preset = Fundamentals::BuiltInNetworkPreset();
    return ByLanguage(IsChinese(language), "Built-in Wi-Fi / Ethernet (", "内置Wi-Fi / 以太网 (") + preset.address +
           ":" + std::to_string(preset.port) + ")";
  }
  if (index == 1) {
    const auto preset = Fundamentals::AdapterNetworkPreset();
    return ByLanguage(IsChinese(language), "Wavlet / 7316 / Built-in Wi-Fi (", "Wavlet / 7316 / 内置Wi-Fi (") +
           preset.address + ":" + std::to_string(preset.port) + ")";
  }
  return ByLanguage(IsChinese(language), "Custom", "自定义");
}
std::string ErrorCaption(int language) { return ErrorMessageCaption(IsChinese(language)); }
std::string BluetoothNotSupported(int language) {
  return ByLanguage(IsChinese(language),
                    "Bluetooth COM ports are not supported. Select a USB/RS-232 port, alternatively Auto Detection.",
                    "不支持蓝牙COM端口。请选择USB/RS-232端口或自动检测。");
}
std::string AddressOutOfRange(int language) {
  return ByLanguage(IsChinese(language), "IP address / port number of socket is out of range!",
                    "非法的IP地址或者端口数值越界！");
}

}  // namespace astrovane::app::texts
