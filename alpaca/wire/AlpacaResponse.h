#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "alpaca/wire/AlpacaDateTime.h"

namespace astrovane::alpaca {

// One JSON member of a record: its name and the record member it reads. A record lists its members
// once, in written order, in a static constexpr JsonFields(); the one writer serves every record.
template <typename Record, typename Member>
struct AlpacaJsonField {
  std::string_view Name;
  Member Record::*Pointer;
};

template <typename Record, typename Member>
constexpr AlpacaJsonField<Record, Member> JsonField(std::string_view name, Member Record::*member) {
  return {name, member};
}

// The type a reply's Value is held in: booleans, numbers, enumerations and dates as they are;
// strings, arrays and records as std::optional, whose empty state is written null. So a
// value-initialised Value is the zero value of a failed query (false, 0, the zero date, null).
template <typename T>
struct AlpacaValueSlotOf {
  using type = std::optional<T>;
};
template <typename T>
  requires(std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, AlpacaDateTime>)
struct AlpacaValueSlotOf<T> {
  using type = T;
};
template <typename T>
struct AlpacaValueSlotOf<std::optional<T>> {
  using type = std::optional<T>;
};
template <typename T>
using AlpacaValueSlot = typename AlpacaValueSlotOf<T>::type;

// The reply of every request without a value. ErrorMessage starts "" (a success); an absent
// message (std::nullopt) is written null.
struct AlpacaResponse {
  std::uint32_t ClientTransactionID = 0;
  std::uint32_t ServerTransactionID = 0;
  std::int32_t ErrorNumber = 0;
  std::optional<std::string> ErrorMessage = std::string();

  static constexpr std::string_view JsonTypeName = "AlpacaResponse";
  static constexpr auto JsonFields() {
    return std::tuple{JsonField("ClientTransactionID", &AlpacaResponse::ClientTransactionID),
                      JsonField("ServerTransactionID", &AlpacaResponse::ServerTransactionID),
                      JsonField("ErrorNumber", &AlpacaResponse::ErrorNumber),
                      JsonField("ErrorMessage", &AlpacaResponse::ErrorMessage)};
  }
};

// The reply of a query or of a command that returns a value: "Value" first, then the four members
// of AlpacaResponse. AlpacaValueResponse<T>{} carries the zero value of T.
template <typename T>
struct AlpacaValueResponse : AlpacaResponse {
  using ValueType = T;
  AlpacaValueSlot<T> Value{};

  static constexpr auto JsonFields() {
    return std::tuple_cat(std::tuple{JsonField("Value", &AlpacaValueResponse::Value)},
                          AlpacaResponse::JsonFields());
  }
};

template <typename T>
struct IsAlpacaValueResponse : std::false_type {};
template <typename T>
struct IsAlpacaValueResponse<AlpacaValueResponse<T>> : std::true_type {};

}  // namespace astrovane::alpaca
