#include "app/WindowTexts.h"


#include "core/ProgramInfo.h"
#include "core/link/Links.h"

namespace astrovane::app::texts {
namespace {

struct Pair {
  const char* english;
  const char* chinese;
};

std::string Pick(const Pair& pair, int language) { return IsChinese(language) ? pair.chinese : pair.english; }

}  // namespace

bool IsChinese(int language) { return language == 1; }

std::string MainTitle(int language) {
  return Pick({"Velsant Astrovane ", "维岚星舵 "}, language) + Fundamentals::ProgramVersionText();
}
std::string DeviceInformation(int language) { return Pick({"Device Information", "设备信息"}, language); }
std::string MountLabel(int language, bool altAzimuth) {
  if (!IsChinese(language)) return "Mount:";
  return altAzimuth ? "经纬仪:" : "赤道仪:";
}
std::string DomeLabel(int language) { return Pick({"Dome:", "圆顶:"}, language); }
std::string FocuserRotatorLabel(int language) { return Pick({"Focuser/Rotator:", "调焦座/相机旋转器:"}, language); }
std::string FilterWheelLabel(int language) { return Pick({"Filter Wheel:", "滤镜轮:"}, language); }

std::string ConnectButton(CommunicationDevice device, bool connected, int language) {
  static constexpr Pair kConnect[4] = {{"Connect Mount", "连接赤道仪"},
                                       {"Connect Dome", "连接圆顶"},
                                       {"Connect Focuser/Rotator", "连接调焦座/相机旋转器"},
                                       {"Connect Filter Wheel", "连接滤镜轮"}};
  static constexpr Pair kDisconnect[4] = {{"Disconnect Mount", "断开赤道仪连接"},
                                          {"Disconnect Dome", "断开圆顶连接"},
                                          {"Disconnect Focuser/Rotator", "断开调焦座/相机旋转器连接"},
                                          {"Disconnect Filter Wheel", "断开滤镜轮连接"}};
  const auto index = static_cast<int>(device) & 3;
  return Pick(connected ? kDisconnect[index] : kConnect[index], language);
}
std::string ConnectionState(bool connected, int language) {
  return Pick(connected ? Pair{"Connected", "已连接"} : Pair{"Disconnected", "已断开"}, language);
}
std::string CommunicationStats(int language) { return Pick({"Communication Stats", "通讯统计"}, language); }
std::string FirmwareInfo(int language) { return Pick({"Firmware Info", "固件信息"}, language); }
std::string AlpacaPortLabel(int language) { return Pick({"ASCOM Alpaca Port:", "ASCOM Alpaca端口:"}, language); }
std::string AlpacaPortSettings(int language) { return Pick({"Alpaca Port Settings", "Alpaca端口设置"}, language); }
std::string AlpacaRetry(int language) { return Pick({"Retry Alpaca", "重试Alpaca"}, language); }
std::string AlpacaStatus(bool running, int port, int language) {
  const Pair prefix = running ? Pair{"Connected (Port ", "已连接 (端口 "} : Pair{"Disconnected (Port ", "已断开 (端口 "};
  return Pick(prefix, language) + std::to_string(port) + ")";
}
std::string QuitWarningCaption(int language) { return Pick({"Warning", "警告"}, language); }
std::string QuitWarningText(int language) {
  return Pick({"Quit this application will terminate all the connections between the ASCOM driver and Velsant "
               "devices!",
               "退出此程序将会中断所有ASCOM驱动和Velsant(维岚)设备之间的连接！"},
              language);
}
std::string PageText(MainPage page, int language) {
  static constexpr Pair kPages[5] = {{"Main", "主页"},
                                     {"Mount", "赤道仪"},
                                     {"Dome", "圆顶"},
                                     {"Focuser/Rotator", "调焦座/相机旋转器"},
                                     {"Filter Wheel", "滤镜轮"}};
  return Pick(kPages[static_cast<int>(page)], language);
}

std::string OkText(int language) { return Pick({"OK", "确定"}, language); }
std::string CancelText(int language) { return Pick({"Cancel", "取消"}, language); }
std::string CountdownOkText(long long remainingMs, int language) {
  // The begun seconds: 9001 ms shows 10, 1 ms shows 1.
  const long long seconds = remainingMs <= 0 ? 0 : (remainingMs + 999) / 1000;
  return OkText(language) + " (" + std::to_string(seconds) + ")";
}

std::string DeviceKindName(CommunicationDevice device, int language) {
  static constexpr Pair kKinds[4] = {
      {"Mount", "赤道/经纬仪"}, {"Dome", "圆顶"}, {"Focuser/Rotator", "调焦座/相机旋转器"}, {"Filter Wheel", "滤镜轮"}};
  return Pick(kKinds[static_cast<int>(device) & 3], language);
}
std::string PortSettingsTitle(CommunicationDevice device, int language) {
  if (IsChinese(language))
    return "维岚星舵 " + Fundamentals::ProgramVersionText() + " " + DeviceKindName(device, language) + "连接设定";
  return "Velsant Astrovane " + Fundamentals::ProgramVersionText() + " " + DeviceKindName(device, language) +
         " Connection Settings";
}
std::string SerialChoice(int language) { return Pick({"RS-232 / USB Port", "RS-232 / USB接口"}, language); }
std::string NetworkChoice(int language) { return Pick({"Wi-Fi / Ethernet", "Wi-Fi / 以太网"}, language); }
std::string AddressCaption(int language) { return Pick({"IP Address", "IP地址"}, language); }
std::string SocketCaption(int language) { return Pick({"Socket", "端口号"}, language); }
std::string AutoDetection(int language) { return Pick({"Auto Detection", "自动检测"}, language); }
bool IsAutoDetectionText(const std::string& text) { return text == "Auto Detection" || text == "自动检测"; }
std::string PresetCaption(int index, int language) {
  if (index == 0) {
    const auto preset = Fundamentals::BuiltInNetworkPreset();
    return Pick({"Built-in Wi-Fi / Ethernet (", "内置Wi-Fi / 以太网 ("}, language) + preset.address + ":" +
           std::to_string(preset.port) + ")";
  }
  if (index == 1) {
    const auto preset = Fundamentals::AdapterNetworkPreset();
    return Pick({"Wavlet / 7316 / Built-in Wi-Fi (", "Wavlet / 7316 / 内置Wi-Fi ("}, language) + preset.address +
           ":" + std::to_string(preset.port) + ")";
  }
  return Pick({"Custom", "自定义"}, language);
}
std::string ErrorCaption(int language) { return Pick({"Error Message", "错误信息"}, language); }
std::string BluetoothNotSupported(int language) {
  return Pick({"Bluetooth COM ports are not supported. Select a USB/RS-232 port, alternatively Auto Detection.",
               "不支持蓝牙COM端口。请选择USB/RS-232端口或自动检测。"},
              language);
}
std::string AddressOutOfRange(int language) {
  return Pick({"IP address / port number of socket is out of range!", "非法的IP地址或者端口数值越界！"}, language);
}

}  // namespace astrovane::app::texts
