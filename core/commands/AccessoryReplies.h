#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The focuser's, the rotator's and the filter wheel's replies read into values. Each decoder checks the
// layout only; the relays decide what the values mean for the device.
namespace astrovane::accessorycmd {

// A firmware date is a yymmdd number in six digits: its value; nothing for blanks, signs or letters
// in its place. The reply's fields are read with it, and the date an earlier reply left as text.
std::optional<std::int32_t> ParseFirmwareDate(std::string_view text);

// A date field of a reply that reads as a date: its six characters as sent (kept and shown as they
// are) and its yymmdd value.
struct FirmwareDate {
  std::string text;
  std::int32_t value = 0;
  // The field as sent.
  friend bool operator==(const FirmwareDate& date, std::string_view text) { return date.text == text; }
};

// ":FW1#", 13 characters: two six-character fields (the focuser's and the rotator's date; the filter
// wheel uses the first), each given only when it is a date.
struct FirmwareReply {
  std::optional<FirmwareDate> first;
  std::optional<FirmwareDate> second;
};
std::optional<FirmwareReply> ParseFirmware(std::string_view reply);

}  // namespace astrovane::accessorycmd

namespace astrovane::focusercmd {

// A status reply of exactly length characters: a sign, digits, and "#" at the end.
bool IsWellFormedStatusReply(std::string_view reply, std::size_t length);

// ":FI#", 15 characters: position (sign + 6 digits, steps), moving digit, temperature (5 digits, 0.01 K),
// direction digit (0 reversed), "#".
struct FocuserStatusReply {
  std::int32_t position = 0;
  int inMotion = 0;
  std::int32_t centiKelvin = 0;
  bool reversed = false;
};
std::optional<FocuserStatusReply> ParseFocuserStatus(std::string_view reply);

// ":RI#", 24 characters: offset from the mechanical position (sign + 9 digits), moving digit, position
// (9 digits), direction digit (0 reversed), size (2 digits, tenths), "#".
struct RotatorStatusReply {
  std::int32_t deltaPosition = 0;
  int inMotion = 0;
  std::int32_t position = 0;
  bool reversed = false;
  std::int32_t size = 0;
};
std::optional<RotatorStatusReply> ParseRotatorStatus(std::string_view reply);

}  // namespace astrovane::focusercmd

namespace astrovane::filterwheelcmd {

// ":WP#": the slot in two digits and "#", or "-1#" while the wheel turns (-1).
std::optional<std::int32_t> ParsePosition(std::string_view reply);

}  // namespace astrovane::filterwheelcmd
