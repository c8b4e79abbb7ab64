// The telescope's named actions.
#include "alpaca/devices/AlpacaCommandText.h"
#include "alpaca/devices/AlpacaTelescope.h"
#include "alpaca/server/AlpacaErrors.h"

namespace astrovane::alpaca {

std::string AlpacaTelescope::Action(const std::string& actionName, const std::string& actionParameters) {
  if (actionName == "ForceTargetSet") {
    targetRightAscensionSet_.store(true);
    targetDeclinationSet_.store(true);
    return std::string();
  }
  const char* prefix = actionName == "CalN"   ? ":ZGE"
                       : actionName == "CalS" ? ":ZGC"
                       : actionName == "CalE" ? ":ZGS"
                       : actionName == "CalW" ? ":ZGQ"
                                              : nullptr;
  if (!prefix) throw AlpacaException::NotImplemented("Action " + actionName + " is not supported by this mount.");
  const std::string command = prefix + actionParameters + "#";
  // The parameters go to the mount inside one command: no second command and no control bytes.
  if (!IsSingleCommandFrame(command))
    throw AlpacaException::InvalidValue("Action " + actionName +
                                        " refused: the parameters must be printable ASCII without \":\" or \"#\", "
                                        "the command at most 64 characters.");
  return SendCommand(command, 1);
}

}  // namespace astrovane::alpaca
