#include "alpaca/devices/AlpacaTelescopeCommands.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace astrovane::alpaca::telescope {

std::int32_t ToInt32Checked(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
    throw std::overflow_error("Arithmetic operation resulted in an overflow.");
  return static_cast<std::int32_t>(rounded);
}

std::int32_t ToCentiArcseconds(double degrees) { return ToInt32Checked(degrees * 360000.0); }

std::string FormatDigits(std::int64_t value, int width) {
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  return (value < 0 ? "-" : "") + fmt::format("{:0{}}", magnitude, width);
}

std::string FormatSigned8(std::int64_t value) {
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  return (value < 0 ? "-" : "+") + fmt::format("{:08}", magnitude);
}

}  // namespace astrovane::alpaca::telescope
