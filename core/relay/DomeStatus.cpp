// The direct dome exchange and the dome status query by dome type.
#include "core/Language.h"
#include "core/Settings.h"
#include "core/commands/DeviceCommands.h"
#include "core/commands/DomeCommands.h"
#include "core/link/Links.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/RelayText.h"
#include "platform/Numbers.h"

namespace astrovane {
namespace {

using Device = CommunicationDevice;

void Refuse() { Fundamentals::RecordReceiveError(Device::Dome, "ERROR: Dome system status is invalid!"); }

void DisconnectDome() {
  if (Fundamentals::ClearConnected(Device::Dome)) Fundamentals::RaiseConnectionStateChanged(Device::Dome, false);
}

struct StateText {
  const char* english;
  const char* chinese;
};

// Types 1, 2 and 5: the dome's motion states.
const StateText kMotionTexts[] = {{"Stopped at Zero Position", "在零位停止"},
                                  {"Stopped", "停止"},
                                  {"Slewing", "正在运动"},
                                  {"Parked", "已归位"}};
const StateText kShutterTexts3[] = {{"Shutter Opened", "天窗已打开"},
                                    {"Shutter Closed", "天窗已关闭"},
                                    {"Shutter Opening", "正在打开天窗"},
                                    {"Shutter Closing", "正在关闭天窗"},
                                    {"Shutter Stopped", "天窗停止"}};
const StateText kShutterTexts6[] = {{"Shutter Opened", "天窗已开启"},   {"Shutter Closed", "天窗已关闭"},
                                    {"Shutter Opening", "天窗开启中"},  {"Shutter Closing", "天窗关闭中"},
                                    {"Shutter Stopped", "天窗已停止"},  {"Shutter Malfunction", "天窗故障"}};

}  // namespace

std::string MountDomeRelay::SendDomeCommand(const std::string& command, int replyLength) {
  const bool identification = command == devicecmd::GetDeviceInfo();
  if (!Fundamentals::DomeConnected.load() && !identification) return "";
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, command, replyLength);
  if (identification) Fundamentals::ParseDeviceInfo(Device::Dome);
  if (command == domecmd::GetFirmware()) {
    std::optional<std::int32_t> date;
    if (reply.size() == 7) date = num::ParseInt32(reply.substr(0, 6));
    if (!date) {
      DisconnectDome();
    } else {
      Fundamentals::DomeFirmwareDate.Set(reply.substr(0, 6));
      if (relay::DomeFirmwareOutdated(*date)) {
        SharedMountStatus().DomeFirmwareOutdated.store(true);
        DisconnectDome();
      }
    }
  }
  return reply;
}

void MountDomeRelay::PollDomeStatus(int part) {
  if (part < 0 || part > 1) return;
  MountStatus& s = SharedMountStatus();
  const int type = Fundamentals::DomeType.load();
  const std::string suffix = part == 0 ? "" : num::FormatInt(part);
  const std::string query = domecmd::GetStatus(part);
  const std::size_t textIndex = static_cast<std::size_t>(part) * 8 + 1;

  if (type == 1 || type == 2 || type == 5) {
    const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, query, domecmd::kStatusReplyLength);
    // A reply the receive judged invalid has been counted there already: count it once.
    if (relay::IsBlankReply(reply)) return;
    if (!relay::IsValidReply(reply, 16, true)) return Refuse();
    const auto altitude = num::ParseInt32(reply.substr(0, 7));
    if (!altitude) return Refuse();
    s.DomeAltitudes[part].store(*altitude);
    const auto azimuth = num::ParseInt32(reply.substr(7, 7));
    if (!azimuth) return Refuse();
    s.DomeAzimuths[part].store(*azimuth);
    auto state = num::ParseInt32(reply.substr(14, 1));
    if (!state) return Refuse();
    s.DomeStates[part].store(*state);
    Fundamentals::SetSetting("DomeAltitude" + suffix, num::FormatInt(*altitude));
    Fundamentals::SetSetting("DomeAzimuth" + suffix, num::FormatInt(*azimuth));
    // A two-part dome whose shutter stands above the closing altitude counts as at its zero position.
    if (type == 2 && *altitude > s.DomeCloseAltitude.load() * 3600.0) {
      state = 0;
      s.DomeStates[part].store(0);
    }
    if (*state > 3) return Refuse();
    s.DomeStatusTexts.Set(textIndex,
                          ByLanguage(IsChinese(), kMotionTexts[*state].english, kMotionTexts[*state].chinese));
    Fundamentals::SetSetting("DomeSlewing" + suffix, *state == 2 ? "1" : "0");
    Fundamentals::SetSetting("DomeParked" + suffix, *state == 3 ? "1" : "0");
    Fundamentals::SetSetting("DomeHome" + suffix, *state == 0 ? "1" : "0");
    Fundamentals::SetSetting("DomeSlaved" + suffix, reply.substr(15, 1));
    s.DomeSlaved[part].store(reply[15] == '1');
  } else if (type == 3) {
    const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, domecmd::GetShutterState(), domecmd::kShutterStateReplyLength);
    if (relay::IsBlankReply(reply)) return;
    if (reply.size() != 2 || reply[1] != '#' || reply[0] < '0' || reply[0] > '9') return Refuse();
    const int state = reply[0] - '0';
    s.DomeStates[0].store(state);
    Fundamentals::SetSetting("DomeShutterStatus", reply.substr(0, 1));
    s.DomeStatusTexts.Set(1, state <= 4
                                 ? ByLanguage(IsChinese(), kShutterTexts3[state].english, kShutterTexts3[state].chinese)
                                 : ByLanguage(IsChinese(), "Shutter Error", "天窗异常"));
  } else if (type == 4) {
    const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, domecmd::GetStatus(0), domecmd::kStatusReplyLength);
    if (relay::IsBlankReply(reply)) return;
    if (!relay::IsValidReply(reply, 16, true)) return Refuse();
    const auto state = num::ParseInt32(reply.substr(14, 1));
    if (!state) return Refuse();
    s.DomeStates[0].store(*state);
    if (*state > 1) return Refuse();
    s.DomeStatusTexts.Set(1, ByLanguage(IsChinese(), kShutterTexts3[*state].english, kShutterTexts3[*state].chinese));
    Fundamentals::SetSetting("DomeShutterStatus", num::FormatInt(*state));
  } else if (type == 6) {
    const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, query, domecmd::kShutterPartStateReplyLength);
    if (relay::IsBlankReply(reply)) return;
    if (reply.size() != 2 || reply[1] != '#' || reply[0] < '0' || reply[0] > '5') return Refuse();
    const int state = reply[0] - '0';
    s.DomeStates[part].store(state);
    s.DomeStatusTexts.Set(textIndex,
                          ByLanguage(IsChinese(), kShutterTexts6[state].english, kShutterTexts6[state].chinese));
    Fundamentals::SetSetting("DomeShutterStatus" + suffix, reply.substr(0, 1));
  }
}

}  // namespace astrovane
