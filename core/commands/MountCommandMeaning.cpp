#include "core/commands/MountCommandMeaning.h"

#include <map>
#include <string>

#include "core/commands/DeviceCommands.h"

namespace astrovane::mountcmd {
namespace {

using Table = std::map<std::string, CommandMeaning, std::less<>>;

CommandMeaning Motion(AxisMotion rightAscension, AxisMotion declination, TargetUse target = TargetUse::None) {
  CommandMeaning m;
  m.rightAscension = rightAscension;
  m.declination = declination;
  m.target = target;
  return m;
}

CommandMeaning MoveTo(Direction direction) {
  const bool rightAscension = direction == Direction::East || direction == Direction::West;
  CommandMeaning m = rightAscension ? Motion(AxisMotion::Starts, AxisMotion::Unchanged)
                                    : Motion(AxisMotion::Unchanged, AxisMotion::Starts);
  m.move = direction;
  m.replyLength = kMoveReplyLength;
  return m;
}

CommandMeaning Reply(int length) {
  CommandMeaning m;
  m.replyLength = length;
  return m;
}

CommandMeaning Tracking(bool on) {
  CommandMeaning m;
  m.tracking = on;
  return m;
}

// Keyed by the encoders' own output, so the table cannot drift from the texts that are sent.
Table BuildTable() {
  constexpr auto Keep = AxisMotion::Unchanged, Stops = AxisMotion::Stops, Starts = AxisMotion::Starts;
  Table t;
  auto add = [&t](const std::string& text, const CommandMeaning& meaning) { t.emplace(text, meaning); };

  add(GetLocationAndStatus(), Reply(kLocationAndStatusReplyLength));
  add(GetTime(), Reply(kTimeReplyLength));
  add(GetEquatorial(), Reply(kEquatorialReplyLength));
  add(GetHorizontal(), Reply(kHorizontalReplyLength));
  add(GetGuidingRates(), Reply(kGuidingRatesReplyLength));
  add(GetCustomTrackingRate(), Reply(kCustomTrackingRateReplyLength));
  add(GetAltitudeLimit(), Reply(kAltitudeLimitReplyLength));
  add(GetMeridianTreatment(), Reply(kMeridianTreatmentReplyLength));
  add(GetMaximumSlewRate(), Reply(kMaximumSlewRateReplyLength));
  add(GetGuidingFilter(), Reply(kGuidingFilterReplyLength));
  add(GetPecDataIntegrity(), Reply(kPecDataReplyLength));
  add(GetPecRecordState(), Reply(kPecRecordStateReplyLength));
  add(GetParkPosition(), Reply(kParkPositionReplyLength));
  add(GetMainboardFirmware(), Reply(kFirmwareReplyLength));
  add(GetAxisBoardFirmware(), Reply(kFirmwareReplyLength));
  add(CheckTargetPointing(), Reply(kPointingCheckReplyLength));
  CommandMeaning identify = Reply(devicecmd::kDeviceInfoReplyLength);
  identify.identifies = true;
  add(devicecmd::GetDeviceInfo(), identify);

  for (const Direction d : {Direction::North, Direction::South, Direction::East, Direction::West}) add(Move(d), MoveTo(d));
  add(Stop(), Motion(Stops, Stops));
  add(StopRightAscension(), Motion(Stops, Keep));
  add(StopDeclination(), Motion(Keep, Stops));

  add(SlewToTarget(true), Motion(Starts, Starts, TargetUse::Slew));
  add(SlewToTarget(false), Motion(Starts, Starts, TargetUse::Slew));
  add(SlewToHorizontalTarget(), Motion(Starts, Starts, TargetUse::HorizontalSlew));
  add(SyncToTarget(), Motion(Keep, Keep, TargetUse::Sync));

  add(Park(), Motion(Starts, Starts));
  CommandMeaning unpark;
  unpark.unparks = true;
  add(Unpark(), unpark);
  add(GotoZeroPosition(), Motion(Starts, Starts));
  add(SearchZeroPosition(), Motion(Starts, Starts));
  add(SetZeroPosition(), Reply(kAcceptedReplyLength));
  add(ConfirmZeroPositionCorrection(), Reply(kAcceptedReplyLength));
  add(CalibrateRightAscensionEncoder(), Motion(Starts, Keep));
  add(CalibrateDeclinationEncoder(), Motion(Keep, Starts));

  add(SetTracking(true), Tracking(true));
  add(SetTracking(false), Tracking(false));

  // Switches and one-shot settings: accepted or refused, nothing more.
  for (const bool on : {true, false}) {
    for (const std::string& text : {SetDaylightSaving(on), SetHemisphere(on), SetGuidingFilter(on),
                                    SetPecRecording(on), SetPecPlayback(on)})
      add(text, Reply(kAcceptedReplyLength));
  }
  add(ResetAllSettings(), Reply(kAcceptedReplyLength));
  add(SwitchMountMode(), Reply(kAcceptedReplyLength));
  add(ClearPointingModel(), Reply(kAcceptedReplyLength));
  return t;
}

}  // namespace

const CommandMeaning* FindCommandMeaning(std::string_view command) {
  static const Table table = BuildTable();
  const auto it = table.find(command);
  return it == table.end() ? nullptr : &it->second;
}

bool IsMove(std::string_view command) {
  const CommandMeaning* meaning = FindCommandMeaning(command);
  return meaning && meaning->move;
}

bool IsSlewOrSync(std::string_view command) {
  const CommandMeaning* meaning = FindCommandMeaning(command);
  return meaning && meaning->target != TargetUse::None;
}

}  // namespace astrovane::mountcmd
