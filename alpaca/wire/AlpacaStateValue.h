#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "alpaca/wire/AlpacaDateTime.h"

namespace astrovane::alpaca {

// A state value of a kind without a written form of its own (an enumeration, an unsigned number...):
// written as its text form, or null when it has none.
struct AlpacaOtherValue {
  std::optional<std::string> Text;
  friend bool operator==(const AlpacaOtherValue&, const AlpacaOtherValue&) = default;
};

// The value of one state entry; std::monostate is the absent value, written "".
using AlpacaStateData = std::variant<std::monostate, bool, std::int16_t, std::int32_t, std::int64_t, float,
                                     double, AlpacaDateTime, std::string, AlpacaOtherValue>;

// One entry of a device-state list: {"Name":...,"Value":...}.
struct AlpacaStateValue {
  std::optional<std::string> Name;
  AlpacaStateData Value;
};

// The write-only converter of AlpacaStateValue: the value's JSON type follows its kind (booleans,
// integers and numbers as such; a date as its ISO text; an absent value as ""). A NaN or infinite
// number raises std::invalid_argument.
struct AlpacaStateValueConverter {
  static void Write(std::string& out, const AlpacaStateValue& entry);
};

}  // namespace astrovane::alpaca
