#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Every command the program sends to the focuser with its rotator and to the filter wheel.
namespace astrovane::accessorycmd {

// Both devices name their firmware with ":FW1#"; the reply holds a six-digit date.
std::string GetFirmware();
inline constexpr int kFirmwareReplyLength = 13;

}  // namespace astrovane::accessorycmd

namespace astrovane::focusercmd {

inline constexpr int kAcceptedReplyLength = 1;
inline constexpr int kFocuserStatusReplyLength = 15;
inline constexpr int kRotatorStatusReplyLength = 24;

// ":FM" + sign + the target step in six digits + "#".
std::string MoveFocuser(std::int64_t position);
bool IsFocuserMove(std::string_view command);
std::string HaltFocuser();             // ":FQ#"
std::string SetFocuserZero();          // ":FZ#"
std::string ToggleFocuserDirection();  // ":FR#"
std::string GetFocuserStatus();        // ":FI#"

// ":RM" + the target in nine digits + "#".
std::string MoveRotator(std::int32_t units);
bool IsRotatorMove(std::string_view command);
// ":RY" + the position in nine digits + "#".
std::string SyncRotator(std::int32_t units);
std::string HaltRotator();  // ":RQ#"
// ":RR0#" reversed, ":RR1#" not.
std::string SetRotatorReversed(bool reversed);
// ":RS" + the size in tenths, two digits + "#".
std::string SetRotatorSize(int tenths);
std::string GetRotatorStatus();  // ":RI#"

}  // namespace astrovane::focusercmd

namespace astrovane::filterwheelcmd {

inline constexpr int kAcceptedReplyLength = 1;
inline constexpr int kPositionReplyLength = 3;

// ":WM" + the slot in two digits + "#".
std::string MoveToSlot(int slot);
bool IsMove(std::string_view command);
std::string GetPosition();  // ":WP#"

}  // namespace astrovane::filterwheelcmd
