/*
 * Builds the fixed-width command texts for the focuser, rotator and filter wheel, and recognises
 * the three move commands again by prefix and exact length. Values are not range-checked, so a
 * caller must keep them within their digit fields; a longer number makes a longer text.
 */
#include "core/commands/AccessoryCommands.h"

#include <fmt/format.h>

namespace astrovane {
namespace {

bool Starts(std::string_view command, std::string_view prefix, std::size_t size) {
  return command.size() == size && command.substr(0, prefix.size()) == prefix;
}

}  // namespace

namespace accessorycmd {

std::string GetFirmware() { return ":FW1#"; }

}  // namespace accessorycmd

namespace focusercmd {

// The width of 7 counts the sign, so 1234 gives ":FM+001234#", the 11 characters that
// IsFocuserMove expects.
std::string MoveFocuser(std::int64_t position) { return fmt::format(":FM{:+07}#", position); }
bool IsFocuserMove(std::string_view command) { return Starts(command, ":FM", 11); }
std::string HaltFocuser() { return ":FQ#"; }
std::string SetFocuserZero() { return ":FZ#"; }
std::string ToggleFocuserDirection() { return ":FR#"; }
std::string GetFocuserStatus() { return ":FI#"; }

// A minus sign takes one of the nine places: -5 gives ":RM-00000005#", still 13 characters.
std::string MoveRotator(std::int32_t units) { return fmt::format(":RM{:09}#", units); }
bool IsRotatorMove(std::string_view command) { return Starts(command, ":RM", 13); }
std::string SyncRotator(std::int32_t units) { return fmt::format(":RY{:09}#", units); }
std::string HaltRotator() { return ":RQ#"; }
std::string SetRotatorReversed(bool reversed) { return reversed ? ":RR0#" : ":RR1#"; }
std::string SetRotatorSize(int tenths) { return fmt::format(":RS{:02}#", tenths); }
std::string GetRotatorStatus() { return ":RI#"; }

}  // namespace focusercmd

namespace filterwheelcmd {

std::string MoveToSlot(int slot) { return fmt::format(":WM{:02}#", slot); }
bool IsMove(std::string_view command) { return Starts(command, ":WM", 6); }
std::string GetPosition() { return ":WP#"; }

}  // namespace filterwheelcmd
}  // namespace astrovane
