#pragma once
#include <optional>
#include <string_view>

#include "core/commands/MountCommands.h"

// What a mount command does, looked up by its whole text: the state the queue predicts when it is
// queued, the relay's handling of its reply and the end of the Alpaca telescope's alt-az slew watch
// all come from this one table, so a new command is described once, beside its encoder.
namespace astrovane::mountcmd {

// What a command does to the motion of one axis.
enum class AxisMotion { Unchanged, Stops, Starts };

// How a command uses the target set before it.
enum class TargetUse {
  None,
  Slew,            // ":MS1#", ":MS2#"
  HorizontalSlew,  // ":MSS#", to the altitude and azimuth set before it
  Sync,            // ":CM#"
};

// What the relay makes of a command's reply.
enum class ReplyUse {
  None,               // handed back to the sender, nothing more
  Status,             // a query: the reply fills a field of the shared mount status (StatusField)
  MainboardFirmware,  // ":FW1#" and ":FW2#": the dates are kept and judged
  AxisBoardFirmware,
  DomeFirmware,       // ":FW3#"
  ParkResult,         // ":MP1#": a refusal is reported
  TargetResult,       // slews and syncs: acceptance follows up the tracking rate, a refusal is reported
  MoveStarted,        // the direction commands: no reply comes; the axis counts as moving
  StopResult,         // the stops: acceptance clears the moving flags of the stopped axes
  Identification,     // ":DeviceInfo#": the mount is identified again from its reply
};

// The field of the shared mount status that a query's reply fills.
enum class StatusField {
  None,
  PointingModelTerm,  // ":GMMnn#", the term at termIndex
  GuidingRates,       // ":AG#", both rates and the "MountGuidingRate" setting
  CustomTrackingRate,
  AltitudeLimit,
  MeridianTreatment,
  MaximumSlewRate,
  GuidingFilter,
  PecDataIntegrity,
  PecRecordState,
  ParkPosition,
  PointingCheck,
};

struct CommandMeaning {
  AxisMotion rightAscension = AxisMotion::Unchanged;  // the primary axis
  AxisMotion declination = AxisMotion::Unchanged;     // the secondary axis
  TargetUse target = TargetUse::None;
  std::optional<Direction> move;  // a direction command, answered with nothing
  std::optional<bool> tracking;   // turns tracking on or off
  bool unparks = false;
  ReplyUse reply = ReplyUse::None;
  StatusField field = StatusField::None;  // with ReplyUse::Status
  int termIndex = -1;                     // with StatusField::PointingModelTerm
  int replyLength = kAcceptedReplyLength;

  bool ChangesMotion() const {
    return rightAscension != AxisMotion::Unchanged || declination != AxisMotion::Unchanged;
  }
};

// The meaning of every command whose text has no parameters, of the pointing-model term queries and of
// the dome's firmware query; nothing for any other text (targets, site, settings with values, the other
// dome commands, raw texts of a client).
const CommandMeaning* FindCommandMeaning(std::string_view command);

// The reply length of a command that has a row above, for whoever queues it. Throws
// std::invalid_argument for any other text: a command with parameters has no row, so its caller passes
// the length of its reply.
int FixedReplyLength(std::string_view command);

// The four direction commands.
bool IsMove(std::string_view command);
// A slew or a sync to the target set before it.
bool IsSlewOrSync(std::string_view command);
// A command that stops an axis and starts nothing (":Q#", ":qR#", ":qD#").
bool IsStop(std::string_view command);

}  // namespace astrovane::mountcmd
