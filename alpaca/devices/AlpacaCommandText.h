#pragma once
#include <cstddef>
#include <string_view>

// Client text that becomes a device command: exactly one command of printable ASCII, so a client can
// neither chain commands nor put control bytes on the device line.
namespace astrovane::alpaca {

// The longest command text a client may send.
inline constexpr std::size_t kMaxClientCommandLength = 64;

// Printable ASCII without ":" and "#", 1 to kMaxClientCommandLength characters: the body that the
// device framing ":" + body + "#" turns into one command.
bool IsCommandBody(std::string_view text);
// One frame ":" + body + "#" whose inside is printable ASCII without ":" and "#", at most
// kMaxClientCommandLength characters in all.
bool IsSingleCommandFrame(std::string_view text);

}  // namespace astrovane::alpaca
