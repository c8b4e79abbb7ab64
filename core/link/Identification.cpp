/*
 * Asks a device what it is and decides whether this program may work with it. The query leaves its
 * reply in the channel as the last response, and the parser for that device kind reads it from
 * there, so the exchange has to come before the parsing. Acceptance needs a known code and a
 * minimum program version that this program meets. The outcome goes into the shared device flags
 * and the channel's Identified flag, which Connect reads afterwards.
 */
#include <optional>

#include "core/Language.h"
#include "core/ProgramInfo.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/commands/DeviceCommands.h"
#include "core/commands/DeviceReplies.h"
#include "core/link/Links.h"
#include "platform/Numbers.h"

namespace astrovane::Fundamentals {
namespace {

void ShowOutdatedMessage(bool mountOrDome) {
  const bool chinese = IsChinese();
  std::string text;
  if (mountOrDome)
    text = ByLanguage(chinese, "Current Velsant Astrovane is outdated, please update to the latest version.",
                      "当前维岚(Velsant)星舵版本已过时，请更新至最新版。");
  else
    text = ByLanguage(chinese, "Current software is outdated, please update to the latest version.",
                      "当前软件版本已过时，请更新至最新版。");
  ShowMessage(ErrorMessageCaption(chinese), text);
}

// versionPassed starts as false, so a reply that names no minimum version is refused, without a
// message.
void ParseMountOrDomeInfo(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  bool modelAccepted = false, domeAccepted = false, versionPassed = false;
  int model = 0, dome = 0;
  if (const auto info = devicecmd::ParseDeviceInfo(ch.LastResponse())) {
    if (info->mountModel) {
      model = *info->mountModel;
      modelAccepted = IsAcceptedMountModel(model);
    }
    if (info->domeType) {
      dome = *info->domeType;
      domeAccepted = dome >= 1 && dome <= 6;
    }
    // One reply can carry both codes, and either is enough to have the version judged; which one
    // counts for the connection depends on the device below. On the mount link, model 61 with dome
    // type 3 may still bring up the outdated message, but the mount is not connected. A reply with
    // neither code accepted shows no message.
    if (modelAccepted || domeAccepted) {
      if (const auto minimum = info->minimumProgramVersion) {
        versionPassed = ProgramVersion() >= *minimum;
        if (!versionPassed) ShowOutdatedMessage(true);
      }
    }
  }
  bool connected;
  if (device == CommunicationDevice::Dome) {
    connected = versionPassed && domeAccepted;
    // The code is stored only on acceptance, so a refused reply leaves the earlier value in place.
    if (connected) DomeType = dome;
    DomeConnected = connected;
  } else {
    connected = versionPassed && modelAccepted;
    if (connected) MountModelCode = model;
    MountConnected = connected;
  }
  ch.Identified = connected;
}
}  // namespace

// The ranges include both ends, and the gaps are refused: 21 is above 20, is not 22 and is below
// 25, so it fails, as do 23, 24, 61 and 74 to 119.
bool IsAcceptedMountModel(int code) {
  return (code >= 10 && code <= 20) || code == 22 || (code >= 25 && code <= 60) || (code >= 62 && code <= 73) ||
         (code >= 120 && code <= 126);
}

void IdentifyDevice(CommunicationDevice device) {
  // After the program's stop nothing is asked, and a reply the stop cut short is not judged: judging it
  // would write settings and might open a box.
  if (ConnectingStopped()) {
    GetChannel(device).Identified = false;
    return;
  }
  // A failed exchange is not handled here: ReceiveReply stores blanks in place of an invalid
  // reply, and the parser judges those.
  SendCommand(device, devicecmd::GetDeviceInfo());
  ReceiveReply(device, devicecmd::kDeviceInfoReplyLength);
  if (ConnectingStopped()) {
    GetChannel(device).Identified = false;
    return;
  }
  ParseDeviceInfo(device);
}

// The old state is dropped before asking, so a device that does not answer cannot stay marked as
// connected from earlier. During a recovery the event is held back.
void ReidentifyDevice(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  ch.Identified = false;
  if (ClearConnected(device) && !ch.Recovering.load()) RaiseConnectionStateChanged(device, false);
  IdentifyDevice(device);
}

void ParseDeviceInfo(CommunicationDevice device) {
  CommunicationChannel& ch = GetChannel(device);
  // Keeps another exchange on this link from replacing the last response while it is being parsed.
  std::lock_guard lock(ch.SyncRoot);
  switch (device) {
    case CommunicationDevice::Focuser: ParseFocuserInfo(); break;
    case CommunicationDevice::FilterWheel: ParseFilterWheelInfo(); break;
    case CommunicationDevice::Dome: ParseMountOrDomeInfo(CommunicationDevice::Dome); break;
    default: ParseMountOrDomeInfo(CommunicationDevice::Mount); break;
  }
}

void ParseFocuserInfo() {
  CommunicationChannel& ch = GetChannel(CommunicationDevice::Focuser);
  // The rotator flag has to go as well, since IsConnected reports the focuser link as connected
  // when either flag is set.
  auto refuse = [&] {
    FocuserConnected = false;
    RotatorPresent = false;
    ch.Identified = false;
  };
  const auto info = devicecmd::ParseDeviceInfo(ch.LastResponse());
  if (!info || !info->minimumProgramVersion) return refuse();
  // The version is judged before the code, so the message can appear for an accessory that would
  // be refused anyway.
  if (ProgramVersion() < *info->minimumProgramVersion) {
    ShowOutdatedMessage(false);
    return refuse();
  }
  const int code = info->accessoryCode.value_or(0);
  // Stored even if the code is refused next; a missing code is kept as 0.
  FocuserCode = code;
  if (code < 2 || code > 5) return refuse();
  if (code == 5) {
    RotatorStepSize = 5.0;
    RotatorPresent = true;
    SetFocuserSetting("RotatorStepSize", num::FormatDouble(5.0));
  } else {
    RotatorPresent = false;
  }
  // Code 2 gives a step of 3.5 and codes 3 to 5 give 0.65. Code 5 therefore has 0.65 for the
  // focuser beside 5.0 for its rotator.
  FocuserStepSize = code == 2 ? 3.5 : 0.65;
  FocuserConnected = true;
  ch.Identified = true;
  SetFocuserSetting("FocuserStepSize", num::FormatDouble(FocuserStepSize.load()));
}

// The count is set to zero first and saved in each case, so an unknown code also overwrites the
// stored maximum with 0. Code 98 gives 8 and code 99 gives 5, and that count is kept and saved
// even when the version check then refuses the connection.
void ParseFilterWheelInfo() {
  CommunicationChannel& ch = GetChannel(CommunicationDevice::FilterWheel);
  FilterCount = 0;
  bool accepted = false, versionPassed = false;
  if (const auto info = devicecmd::ParseDeviceInfo(ch.LastResponse())) {
    const int code = info->accessoryCode.value_or(0);
    FilterWheelCode = code;
    if (code == 98 || code == 99) {
      accepted = true;
      FilterCount = code == 98 ? 8 : 5;
      if (const auto minimum = info->minimumProgramVersion) {
        versionPassed = ProgramVersion() >= *minimum;
        if (!versionPassed) ShowOutdatedMessage(false);
      }
    }
  }
  SetFilterWheelSetting("MaxFilterWheelPosition", num::FormatInt(FilterCount.load()));
  const bool connected = accepted && versionPassed;
  FilterWheelConnected = connected;
  ch.Identified = connected;
}

}  // namespace astrovane::Fundamentals
