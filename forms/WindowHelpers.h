#pragma once
#include <cstdint>
#include <optional>

namespace astrovane::forms {
class Form;
}

namespace astrovane::Fundamentals {

// The Windows title-bar attribute that a dark or light title bar takes on a given Windows 10 build:
// none before build 17763, 19 before build 18985, 20 from then on. Kept as a decision function: Linux
// has no such call.
std::optional<int> DarkTitleBarAttribute(std::uintptr_t handle, int windowsMajor, int windowsBuild);

// Asks the platform for a dark or light title bar. There is no such request on Linux: always false,
// nothing changes (the window manager's theme decides).
bool SetDarkTitleBar(std::uintptr_t handle, bool dark);

}  // namespace astrovane::Fundamentals
