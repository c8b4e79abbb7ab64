/*
 * Splits the identification reply into four numbers by position, once its length is right.
 */
#include "core/commands/DeviceReplies.h"

#include "core/commands/DeviceCommands.h"
#include "platform/Numbers.h"

namespace astrovane::devicecmd {

std::optional<DeviceInfoReply> ParseDeviceInfo(std::string_view reply) {
  if (reply.size() != static_cast<std::size_t>(kDeviceInfoReplyLength)) return std::nullopt;
  DeviceInfoReply r;
  // The fields fail separately: "0070" gives 70, while letters here would leave only this one
  // empty.
  r.mountModel = num::ParseInt32(reply.substr(0, 4));
  r.domeType = num::ParseInt32(reply.substr(4, 2));
  r.accessoryCode = num::ParseInt32(reply.substr(6, 2));
  r.minimumProgramVersion = num::ParseInt32(reply.substr(8, 4));
  return r;
}

}  // namespace astrovane::devicecmd
