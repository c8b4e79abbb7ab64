/*
 * Turns the dome's fixed-layout replies into numbers by character position; a reply of the wrong
 * length gives nothing.
 */
#include "core/commands/DomeReplies.h"

#include "core/commands/MountReplies.h"
#include "platform/Numbers.h"

namespace astrovane::domecmd {

std::optional<StatusReply> ParseStatus(std::string_view reply) {
  // The dome's status has the mount's reply layout: a sign, digits, "#".
  if (!mountcmd::IsValidReply(reply, 16, true)) return std::nullopt;
  StatusReply r;
  // Dereferenced without a test of its own, relying on the layout check above. An altitude of
  // "+162000" is 162000 arcseconds, or 45 degrees.
  r.altitude = *num::ParseInt32(reply.substr(0, 7));
  r.azimuth = *num::ParseInt32(reply.substr(7, 7));
  r.state = reply[14] - '0';
  r.slaved = reply[15] - '0';
  return r;
}

std::optional<int> ParseShutterState(std::string_view reply) {
  if (reply.size() != 2 || reply[1] != '#' || reply[0] < '0' || reply[0] > '9') return std::nullopt;
  return reply[0] - '0';
}

std::optional<FirmwareReply> ParseFirmware(std::string_view reply) {
  if (reply.size() != 7) return std::nullopt;
  FirmwareReply r;
  r.dateText = std::string(reply.substr(0, 6));
  // A date that does not parse empties only this field; the text still reaches the caller.
  r.date = num::ParseInt32(r.dateText);
  return r;
}

}  // namespace astrovane::domecmd
