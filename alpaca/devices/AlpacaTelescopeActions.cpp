// The telescope's named actions.
#include "alpaca/devices/AlpacaCommandText.h"
#include "alpaca/devices/AlpacaTelescope.h"
#include "alpaca/server/AlpacaErrors.h"
#include "core/commands/MountCommands.h"

namespace astrovane::alpaca {

// "ForceTargetSet" writes no coordinates: it only raises the two flags, so the target getters stop
// throwing ValueNotSet and read what the store holds. The calibration names each become one guide
// command built from the parameters.
std::string AlpacaTelescope::Action(const std::string& actionName, const std::string& actionParameters) {
  if (actionName == "ForceTargetSet") {
    targetRightAscensionSet_.store(true);
    targetDeclinationSet_.store(true);
    return std::string();
  }
  using mountcmd::Direction;
  // Names must match exactly, case included. The last arm wraps West in an optional because a
  // plain Direction and nullopt have no common type.
  const std::optional<Direction> direction = actionName == "CalN"   ? Direction::North
                                             : actionName == "CalS" ? Direction::South
                                             : actionName == "CalE" ? Direction::East
                                             : actionName == "CalW" ? std::optional(Direction::West)
                                                                    : std::nullopt;
  if (!direction) throw AlpacaException::NotImplemented("Action " + actionName + " is not supported by this mount.");
  const std::string command = mountcmd::CalibrationGuide(*direction, actionParameters);
  // The parameters go to the mount inside one command: no second command and no control bytes.
  if (!IsSingleCommandFrame(command))
    throw AlpacaException::InvalidValue("Action " + actionName +
                                        " refused: the parameters must be printable ASCII without \":\" or \"#\", "
                                        "the command at most 64 characters.");
  // The reply goes back as it came, so a refusal reaches the client as the text "0" and not as an
  // exception.
  return SendCommand(command, mountcmd::kAcceptedReplyLength);
}

}  // namespace astrovane::alpaca
