/*
 * Cuts fixed-layout replies into values by character position. The status decoders check length
 * and characters before they read a field, so they can dereference the parsed numbers directly,
 * and a reply of the wrong layout gives nothing instead of a partial result. Firmware replies are
 * looser: a field that is not a date is left empty while the other is kept.
 */
#include "core/commands/AccessoryReplies.h"

#include "core/commands/AccessoryCommands.h"
#include "platform/Numbers.h"

namespace astrovane::accessorycmd {

std::optional<std::int32_t> ParseFirmwareDate(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  // The digit test keeps out a sign, which a number parser could otherwise accept within the six
  // characters.
  for (char ch : text)
    if (ch < '0' || ch > '9') return std::nullopt;
  return num::ParseInt32(text);
}

std::optional<FirmwareReply> ParseFirmware(std::string_view reply) {
  if (reply.size() != static_cast<std::size_t>(kFirmwareReplyLength)) return std::nullopt;
  auto field = [reply](std::size_t at) -> std::optional<FirmwareDate> {
    const std::string_view text = reply.substr(at, 6);
    const auto value = ParseFirmwareDate(text);
    if (!value) return std::nullopt;
    return FirmwareDate{std::string(text), *value};
  };
  return FirmwareReply{field(0), field(6)};
}

}  // namespace astrovane::accessorycmd

namespace astrovane::focusercmd {

bool IsWellFormedStatusReply(std::string_view reply, std::size_t length) {
  // The length is tested first, so front() and back() are not called on an empty view.
  if (reply.size() != length || length < 2) return false;
  if (reply.front() != '+' && reply.front() != '-') return false;
  if (reply.back() != '#') return false;
  for (std::size_t i = 1; i + 1 < reply.size(); ++i)
    if (reply[i] < '0' || reply[i] > '9') return false;
  return true;
}

std::optional<FocuserStatusReply> ParseFocuserStatus(std::string_view reply) {
  if (!IsWellFormedStatusReply(reply, kFocuserStatusReplyLength)) return std::nullopt;
  FocuserStatusReply r;
  // "+012345", "0", "28315", "1", "#" reads as step 12345, standing still, 283.15 K, not reversed.
  r.position = *num::ParseInt32(reply.substr(0, 7));
  r.inMotion = reply[7] - '0';
  r.centiKelvin = *num::ParseInt32(reply.substr(8, 5));
  r.reversed = reply[13] == '0';
  return r;
}

std::optional<RotatorStatusReply> ParseRotatorStatus(std::string_view reply) {
  if (!IsWellFormedStatusReply(reply, kRotatorStatusReplyLength)) return std::nullopt;
  RotatorStatusReply r;
  // Nine digits reach at most 999999999, which fits 32 bits.
  r.deltaPosition = *num::ParseInt32(reply.substr(0, 10));
  r.inMotion = reply[10] - '0';
  r.position = *num::ParseInt32(reply.substr(11, 9));
  r.reversed = reply[20] == '0';
  r.size = *num::ParseInt32(reply.substr(21, 2));
  return r;
}

}  // namespace astrovane::focusercmd

namespace astrovane::filterwheelcmd {

std::optional<std::int32_t> ParsePosition(std::string_view reply) {
  // Tested first, since the minus sign would fail the digit test below; "07#" gives 7.
  if (reply == "-1#") return -1;
  if (reply.size() != 3 || reply[2] != '#') return std::nullopt;
  if (reply[0] < '0' || reply[0] > '9' || reply[1] < '0' || reply[1] > '9') return std::nullopt;
  return (reply[0] - '0') * 10 + (reply[1] - '0');
}

}  // namespace astrovane::filterwheelcmd
