/*
 * Holds a table from exact command text to what that command does to the axes, the target,
 * tracking and the status, and how long its reply is. Small builders compose the rows, BuildTable
 * fills the table on first use, and FindCommandMeaning is the single lookup behind the other
 * queries. For a text without a row the yes/no tests answer false, while FixedReplyLength throws.
 */
#include "core/commands/MountCommandMeaning.h"

#include <map>
#include <stdexcept>
#include <string>

#include "core/commands/DeviceCommands.h"
#include "core/commands/DomeCommands.h"

namespace astrovane::mountcmd {
namespace {

using Table = std::map<std::string, CommandMeaning, std::less<>>;

// Leaves the reply use at None and the reply length at the accepted-reply default, so a row whose
// result is judged must go through WithReply.
CommandMeaning Motion(AxisMotion rightAscension, AxisMotion declination, TargetUse target = TargetUse::None) {
  CommandMeaning m;
  m.rightAscension = rightAscension;
  m.declination = declination;
  m.target = target;
  return m;
}

// East and west start the right ascension axis, north and south the declination axis; the other
// axis stays Unchanged, so a motion already running there is not taken as ended.
CommandMeaning MoveTo(Direction direction) {
  const bool rightAscension = direction == Direction::East || direction == Direction::West;
  CommandMeaning m = rightAscension ? Motion(AxisMotion::Starts, AxisMotion::Unchanged)
                                    : Motion(AxisMotion::Unchanged, AxisMotion::Starts);
  m.move = direction;
  m.reply = ReplyUse::MoveStarted;
  m.replyLength = kMoveReplyLength;
  return m;
}

CommandMeaning Reply(int length, ReplyUse use = ReplyUse::None) {
  CommandMeaning m;
  m.reply = use;
  m.replyLength = length;
  return m;
}

// Sets Status together with the field, because the field counts only with that reply use.
CommandMeaning Query(StatusField field, int length) {
  CommandMeaning m = Reply(length, ReplyUse::Status);
  m.field = field;
  return m;
}

// Works on a copy and replaces only the reply use; motion, target and reply length carry over.
CommandMeaning WithReply(CommandMeaning m, ReplyUse use) {
  m.reply = use;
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
  // emplace keeps the first row when a text comes twice, so a second row for the same text would
  // be dropped silently.
  auto add = [&t](const std::string& text, const CommandMeaning& meaning) { t.emplace(text, meaning); };

  // Queries whose replies the relay reads itself in its polls, and those it reads into the status.
  add(GetLocationAndStatus(), Reply(kLocationAndStatusReplyLength));
  add(GetTime(), Reply(kTimeReplyLength));
  add(GetEquatorial(), Reply(kEquatorialReplyLength));
  add(GetHorizontal(), Reply(kHorizontalReplyLength));
  add(GetGuidingRates(), Query(StatusField::GuidingRates, kGuidingRatesReplyLength));
  add(GetCustomTrackingRate(), Query(StatusField::CustomTrackingRate, kCustomTrackingRateReplyLength));
  add(GetAltitudeLimit(), Query(StatusField::AltitudeLimit, kAltitudeLimitReplyLength));
  add(GetMeridianTreatment(), Query(StatusField::MeridianTreatment, kMeridianTreatmentReplyLength));
  add(GetMaximumSlewRate(), Query(StatusField::MaximumSlewRate, kMaximumSlewRateReplyLength));
  add(GetGuidingFilter(), Query(StatusField::GuidingFilter, kGuidingFilterReplyLength));
  add(GetPecDataIntegrity(), Query(StatusField::PecDataIntegrity, kPecDataReplyLength));
  add(GetPecRecordState(), Query(StatusField::PecRecordState, kPecRecordStateReplyLength));
  add(GetParkPosition(), Query(StatusField::ParkPosition, kParkPositionReplyLength));
  add(CheckTargetPointing(), Query(StatusField::PointingCheck, kPointingCheckReplyLength));
  // One row per term, from ":GMM00#" on. The terms share one status field, so termIndex tells them
  // apart.
  for (int index = 0; index < kPointingModelTermCount; ++index) {
    CommandMeaning term = Query(StatusField::PointingModelTerm, kPointingModelTermReplyLength);
    term.termIndex = index;
    add(GetPointingModelTerm(index), term);
  }
  add(GetMainboardFirmware(), Reply(kFirmwareReplyLength, ReplyUse::MainboardFirmware));
  add(GetAxisBoardFirmware(), Reply(kFirmwareReplyLength, ReplyUse::AxisBoardFirmware));
  add(domecmd::GetFirmware(), Reply(domecmd::kFirmwareReplyLength, ReplyUse::DomeFirmware));
  add(devicecmd::GetDeviceInfo(), Reply(devicecmd::kDeviceInfoReplyLength, ReplyUse::Identification));

  for (const Direction d : {Direction::North, Direction::South, Direction::East, Direction::West}) add(Move(d), MoveTo(d));
  add(Stop(), WithReply(Motion(Stops, Stops), ReplyUse::StopResult));
  // The axis not named stays Unchanged, so stopping one does not count as stopping the other.
  add(StopRightAscension(), WithReply(Motion(Stops, Keep), ReplyUse::StopResult));
  add(StopDeclination(), WithReply(Motion(Keep, Stops), ReplyUse::StopResult));

  add(SlewToTarget(true), WithReply(Motion(Starts, Starts, TargetUse::Slew), ReplyUse::TargetResult));
  add(SlewToTarget(false), WithReply(Motion(Starts, Starts, TargetUse::Slew), ReplyUse::TargetResult));
  add(SlewToHorizontalTarget(), WithReply(Motion(Starts, Starts, TargetUse::HorizontalSlew), ReplyUse::TargetResult));
  // A sync starts neither axis, so ChangesMotion is false for it although IsSlewOrSync is true.
  add(SyncToTarget(), WithReply(Motion(Keep, Keep, TargetUse::Sync), ReplyUse::TargetResult));

  add(Park(), WithReply(Motion(Starts, Starts), ReplyUse::ParkResult));
  // Only the flag is set: both axes stay Unchanged, and the reply gets no further handling.
  CommandMeaning unpark;
  unpark.unparks = true;
  add(Unpark(), unpark);
  // Both axes count as starting, but unlike Park the reply use stays None.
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
    // Five switches in two states give ten rows, for instance ":SDS1#" and ":SDS0#".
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
  // Built once, on the first call, with initialisation that the language makes thread-safe. The
  // table is constant afterwards, so a returned pointer stays valid as long as the table lives.
  static const Table table = BuildTable();
  // The transparent std::less<> compares the view directly, without building a std::string. The
  // match is exact, case included: ":mn#" has a row, ":MN#" has none.
  const auto it = table.find(command);
  return it == table.end() ? nullptr : &it->second;
}

int FixedReplyLength(std::string_view command) {
  const CommandMeaning* meaning = FindCommandMeaning(command);
  // ":RG5005#" ends here, since it carries values and has no row; a default length would hide the
  // mistake from the caller.
  if (!meaning) throw std::invalid_argument("no reply length in the command table for \"" + std::string(command) + "\"");
  return meaning->replyLength;
}

bool IsMove(std::string_view command) {
  const CommandMeaning* meaning = FindCommandMeaning(command);
  // Tests that a direction is held at all, not which one, so all four count.
  return meaning && meaning->move;
}

bool IsSlewOrSync(std::string_view command) {
  const CommandMeaning* meaning = FindCommandMeaning(command);
  return meaning && meaning->target != TargetUse::None;
}

bool IsStop(std::string_view command) {
  const CommandMeaning* meaning = FindCommandMeaning(command);
  if (!meaning) return false;
  using enum AxisMotion;
  // ":qR#" stops right ascension and leaves declination Unchanged, which gives true; a row that
  // also started an axis would give false.
  const bool stops = meaning->rightAscension == Stops || meaning->declination == Stops;
  const bool starts = meaning->rightAscension == Starts || meaning->declination == Starts;
  return stops && !starts;
}

}  // namespace astrovane::mountcmd
