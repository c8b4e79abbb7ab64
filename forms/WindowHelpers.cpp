#include "forms/WindowHelpers.h"

namespace astrovane::Fundamentals {

std::optional<int> DarkTitleBarAttribute(std::uintptr_t handle, int windowsMajor, int windowsBuild) {
  if (handle == 0) return std::nullopt;
  if (windowsMajor < 10 || (windowsMajor == 10 && windowsBuild < 17763)) return std::nullopt;
  if (windowsMajor > 10 || windowsBuild >= 18985) return 20;
  return 19;
}

bool SetDarkTitleBar(std::uintptr_t handle, bool dark) {
  (void)handle;
  (void)dark;
  return false;
}

}  // namespace astrovane::Fundamentals
