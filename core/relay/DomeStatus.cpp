// The direct dome exchange and the dome status query by dome type.
#include "core/Language.h"
#include "core/Settings.h"
#include "core/commands/DeviceCommands.h"
#include "core/commands/DomeCommands.h"
#include "core/commands/DomeReplies.h"
#include "core/link/Links.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/RelayText.h"
#include "platform/Numbers.h"

namespace astrovane {
namespace {

using Device = CommunicationDevice;

// Returns void so that a caller can report the error and leave in one statement. Values stored
// before the call stay as they are.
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
// Indexed by the state number, so the order of rows matters. Type 3 uses all five rows, type 4
// only the first two.
const StateText kShutterTexts3[] = {{"Shutter Opened", "天窗已打开"},
                                    {"Shutter Closed", "天窗已关闭"},
                                    {"Shutter Opening", "正在打开天窗"},
                                    {"Shutter Closing", "正在关闭天窗"},
                                    {"Shutter Stopped", "天窗停止"}};
// Indexed by the state number 0 to 5 of a type 6 dome; the last row is the malfunction that the
// table above lacks.
const StateText kShutterTexts6[] = {{"Shutter Opened", "天窗已开启"},   {"Shutter Closed", "天窗已关闭"},
                                    {"Shutter Opening", "天窗开启中"},  {"Shutter Closing", "天窗关闭中"},
                                    {"Shutter Stopped", "天窗已停止"},  {"Shutter Malfunction", "天窗故障"}};

}  // namespace

std::string MountDomeRelay::SendDomeCommand(const std::string& command, int replyLength) {
  const bool identification = command == devicecmd::GetDeviceInfo();
  // Only the identification request may go out while no dome is connected. Any other command then
  // returns an empty reply with nothing sent, so the firmware check below is not reached either.
  if (!Fundamentals::DomeConnected.load() && !identification) return "";
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, command, replyLength);
  // Gets the device and not the reply, so it has to follow the exchange.
  if (identification) Fundamentals::ParseDeviceInfo(Device::Dome);
  if (command == domecmd::GetFirmware()) {
    const auto firmware = domecmd::ParseFirmware(reply);
    // A reply that cannot be parsed and one without a date both end the connection, since the age
    // check needs a date.
    if (!firmware || !firmware->date) {
      DisconnectDome();
    } else {
      // The date text, and below it the outdated flag, are stored before the disconnect, so
      // whoever reacts to the connection change can already read them.
      Fundamentals::DomeFirmwareDate.Set(firmware->dateText);
      if (relay::DomeFirmwareOutdated(*firmware->date)) {
        SharedMountStatus().DomeFirmwareOutdated.store(true);
        DisconnectDome();
      }
    }
  }
  // A dome that appeared or an outdated notice are for the next timer pass, which an idle relay would not run.
  if (identification || command == domecmd::GetFirmware()) WakeCurrentRelay();
  return reply;
}

void MountDomeRelay::PollDomeStatus(int part) {
  // The part indexes the two-element use of the status arrays and forms the setting names, so
  // anything but 0 and 1 is dropped before a query is sent.
  if (part < 0 || part > 1) return;
  MountStatus& s = SharedMountStatus();
  const int type = Fundamentals::DomeType.load();
  // Part 0 uses the plain names and part 1 appends its number: "DomeAzimuth" and "DomeAzimuth1".
  const std::string suffix = part == 0 ? "" : num::FormatInt(part);
  const std::string query = domecmd::GetStatus(part);
  // Each part has a block of eight texts and its state is the second one: index 1 for part 0,
  // index 9 for part 1.
  const std::size_t textIndex = static_cast<std::size_t>(part) * 8 + 1;

  if (type == 1 || type == 2 || type == 5) {
    const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, query, domecmd::kStatusReplyLength);
    // A reply the receive judged invalid has been counted there already: count it once.
    if (relay::IsBlankReply(reply)) return;
    const auto status = domecmd::ParseStatus(reply);
    if (!status) return Refuse();
    s.DomeAltitudes[part].store(status->altitude);
    s.DomeAzimuths[part].store(status->azimuth);
    int state = status->state;
    // The state is stored as received, before the range check. One above 3 therefore stays here
    // although the reply is refused, unless the rule for type 2 sets it to 0.
    s.DomeStates[part].store(state);
    Fundamentals::SetSetting("DomeAltitude" + suffix, num::FormatInt(status->altitude));
    Fundamentals::SetSetting("DomeAzimuth" + suffix, num::FormatInt(status->azimuth));
    // A two-part dome whose shutter stands above the closing altitude counts as at its zero position.
    if (type == 2 && status->altitude > s.DomeCloseAltitude.load() * 3600.0) {
      // The altitude is compared in units of 1/3600 of the closing altitude's. A closing altitude
      // of 5 gives 18000, so a reply with altitude 20000 and state 2 is shown as state 0: DomeHome
      // becomes "1" and DomeSlewing "0".
      state = 0;
      s.DomeStates[part].store(0);
    }
    // The text table has four rows, so this check must come before the lookup.
    if (state > 3) return Refuse();
    s.DomeStatusTexts.Set(textIndex,
                          ByLanguage(IsChinese(), kMotionTexts[state].english, kMotionTexts[state].chinese));
    // At most one of the next three settings is "1"; state 1, stopped elsewhere, sets all three to
    // "0".
    Fundamentals::SetSetting("DomeSlewing" + suffix, state == 2 ? "1" : "0");
    Fundamentals::SetSetting("DomeParked" + suffix, state == 3 ? "1" : "0");
    Fundamentals::SetSetting("DomeHome" + suffix, state == 0 ? "1" : "0");
    Fundamentals::SetSetting("DomeSlaved" + suffix, num::FormatInt(status->slaved));
    // The setting above keeps the number as received, while this flag is true for 1 only.
    s.DomeSlaved[part].store(status->slaved == 1);
  } else if (type == 3) {
    // This type has a single shutter: the query and the keys do not depend on part, so a poll of
    // part 1 refreshes the same entry 0.
    const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, domecmd::GetShutterState(), domecmd::kShutterStateReplyLength);
    if (relay::IsBlankReply(reply)) return;
    const auto shutter = domecmd::ParseShutterState(reply);
    if (!shutter) return Refuse();
    const int state = *shutter;
    s.DomeStates[0].store(state);
    Fundamentals::SetSetting("DomeShutterStatus", num::FormatInt(state));
    // A state above 4 is not refused here but shown as an error text, and the number itself still
    // reaches the setting.
    s.DomeStatusTexts.Set(1, state <= 4
                                 ? ByLanguage(IsChinese(), kShutterTexts3[state].english, kShutterTexts3[state].chinese)
                                 : ByLanguage(IsChinese(), "Shutter Error", "天窗异常"));
  } else if (type == 4) {
    // The reply has the general status layout, but only its state is used. Part 0 is asked
    // whatever part was passed.
    const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, domecmd::GetStatus(0), domecmd::kStatusReplyLength);
    if (relay::IsBlankReply(reply)) return;
    const auto status = domecmd::ParseStatus(reply);
    if (!status) return Refuse();
    const int state = status->state;
    s.DomeStates[0].store(state);
    // Only opened (0) and closed (1) are accepted. With any higher state the text and the setting
    // keep their last values.
    if (state > 1) return Refuse();
    s.DomeStatusTexts.Set(1, ByLanguage(IsChinese(), kShutterTexts3[state].english, kShutterTexts3[state].chinese));
    Fundamentals::SetSetting("DomeShutterStatus", num::FormatInt(state));
  } else if (type == 6) {
    const std::string reply = Fundamentals::SendCommandAndReceive(Device::Dome, query, domecmd::kShutterPartStateReplyLength);
    if (relay::IsBlankReply(reply)) return;
    const auto shutter = domecmd::ParseShutterState(reply);
    // Unlike type 4, the range is checked before anything is stored, so a state of 6 leaves the
    // last status whole.
    if (!shutter || *shutter > 5) return Refuse();
    const int state = *shutter;
    s.DomeStates[part].store(state);
    s.DomeStatusTexts.Set(textIndex,
                          ByLanguage(IsChinese(), kShutterTexts6[state].english, kShutterTexts6[state].chinese));
    Fundamentals::SetSetting("DomeShutterStatus" + suffix, num::FormatInt(state));
  }
}

}  // namespace astrovane
