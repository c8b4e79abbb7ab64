/*
 * Formats a colour's ARGB as eight upper-case hex digits, alpha first.
 */
#include "forms/Color.h"

#include <fmt/core.h>

namespace astrovane::forms {

std::string Color::ToString() const { return fmt::format("#{:08X}", ToArgb()); }

}  // namespace astrovane::forms
