#pragma once
#include <optional>
#include <string_view>

#include "core/commands/MountCommands.h"

// What a mount command does, looked up by its whole text: the relay's bookkeeping when a command is
// queued, its reading of the reply and the Alpaca telescope's predicted state all come from this one
// table, so a new command is described once, beside its encoder.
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

struct CommandMeaning {
  AxisMotion rightAscension = AxisMotion::Unchanged;  // the primary axis
  AxisMotion declination = AxisMotion::Unchanged;     // the secondary axis
  TargetUse target = TargetUse::None;
  std::optional<Direction> move;  // a direction command, answered with nothing
  std::optional<bool> tracking;   // turns tracking on or off
  bool unparks = false;
  bool identifies = false;  // ":DeviceInfo#": the relay identifies the mount again from its reply
  int replyLength = kAcceptedReplyLength;

  bool ChangesMotion() const {
    return rightAscension != AxisMotion::Unchanged || declination != AxisMotion::Unchanged;
  }
};

// The meaning of every command whose text has no parameters; nothing for any other text (targets,
// site, settings with values, dome commands, raw texts of a client).
const CommandMeaning* FindCommandMeaning(std::string_view command);

// The four direction commands.
bool IsMove(std::string_view command);
// A slew or a sync to the target set before it.
bool IsSlewOrSync(std::string_view command);

}  // namespace astrovane::mountcmd
