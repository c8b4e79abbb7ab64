/*
 * Rounds numbers to the 32-bit integers mount commands carry, throwing when one does not fit.
 */
#include "alpaca/devices/AlpacaTelescopeCommands.h"

#include <cmath>
#include <stdexcept>

namespace astrovane::alpaca::telescope {

std::int32_t ToInt32Checked(double value) {
  const double rounded = std::nearbyint(value);
  // Written as a negation so NaN, which fails both comparisons, throws before the cast.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
    throw std::overflow_error("Arithmetic operation resulted in an overflow.");
  return static_cast<std::int32_t>(rounded);
}

std::int32_t ToCentiArcseconds(double degrees) { return ToInt32Checked(degrees * 360000.0); }

}  // namespace astrovane::alpaca::telescope
