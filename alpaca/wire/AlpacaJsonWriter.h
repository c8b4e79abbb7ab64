#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "alpaca/wire/AlpacaDateTime.h"
#include "alpaca/wire/AlpacaNumbers.h"
#include "alpaca/wire/AlpacaRecords.h"
#include "alpaca/wire/AlpacaResponse.h"
#include "alpaca/wire/AlpacaStateValue.h"

// The one JSON writer of the Alpaca replies: compact, members in declared order, nothing left out
// (absent as null), numbers in the wire form, strings in the shared escaping. It appends to the
// caller's buffer in one pass; no document is built.
namespace astrovane::alpaca {

// Appends a quoted JSON string. Text longer than 166666666 UTF-16 code units raises
// std::invalid_argument (the reply would exceed what clients accept).
void AppendJsonString(std::string& out, std::string_view utf8);

// The set of types a context may write.
template <typename... Ts>
struct AlpacaTypeSet {
  template <typename T>
  static constexpr bool Contains = (std::is_same_v<T, Ts> || ...);
};

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <typename T>
concept JsonRecord = requires { T::JsonFields(); };

template <typename T>
struct DependentFalse : std::false_type {};

// Member names are written as they stand, so they must need no escaping.
constexpr bool IsPlainName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}
template <typename Tuple>
constexpr bool AllPlainNames(const Tuple& fields) {
  return std::apply([](const auto&... f) { return (IsPlainName(f.Name) && ...); }, fields);
}

inline void AppendName(std::string& out, std::string_view name) {
  out.push_back('"');
  out.append(name);
  out += "\":";
}

template <typename Known, typename T>
void WriteJson(std::string& out, const T& value);

template <typename Known, typename Record>
void WriteRecord(std::string& out, const Record& record) {
  static constexpr auto kFields = Record::JsonFields();
  static_assert(AllPlainNames(kFields), "member names must be plain ASCII words");
  out.push_back('{');
  bool first = true;
  std::apply(
      [&](const auto&... field) {
        (([&] {
           if (!first) out.push_back(',');
           first = false;
           AppendName(out, field.Name);
           WriteJson<Known>(out, record.*(field.Pointer));
         }()),
         ...);
      },
      kFields);
  out.push_back('}');
}

// Writes one value of T; every type met on the way must be one that Known contains
// (std::optional<X> is X or null and needs X).
template <typename Known, typename T>
void WriteJson(std::string& out, const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (!value)
      out += "null";
    else
      WriteJson<Known>(out, *value);
  } else {
    static_assert(Known::template Contains<T>, "this context does not know the type");
    if constexpr (std::is_same_v<T, bool>) {
      out += value ? "true" : "false";
    } else if constexpr (std::is_enum_v<T>) {
      AppendJsonInteger(out, static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(value)));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      AppendJsonInteger(out, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
      AppendJsonInteger(out, static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
      AppendJsonNumber(out, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      AppendJsonString(out, value);
    } else if constexpr (std::is_same_v<T, AlpacaDateTime>) {
      out.push_back('"');
      AppendIsoDateTime(out, value);
      out.push_back('"');
    } else if constexpr (std::is_same_v<T, AlpacaStateValue>) {
      AlpacaStateValueConverter::Write(out, value);
    } else if constexpr (IsVector<T>::value) {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        WriteJson<Known>(out, element);
      }
      out.push_back(']');
    } else if constexpr (JsonRecord<T>) {
      WriteRecord<Known>(out, value);
    } else {
      static_assert(DependentFalse<T>::value, "no JSON form for this type");
    }
  }
}

std::string DemangledTypeName(const char* mangled);

}  // namespace detail

// The entry name of a type: "Boolean", "Double", "Single", "Int16", "Int32", "UInt32", "String",
// "DateTime", a record's or enumeration's own name, "Array" appended for an array,
// "AlpacaValueResponse" + the name of T for a value reply; other types by their C++ name.
template <typename T>
std::string AlpacaJsonEntryName() {
  if constexpr (std::is_same_v<T, bool>) return "Boolean";
  else if constexpr (std::is_same_v<T, double>) return "Double";
  else if constexpr (std::is_same_v<T, float>) return "Single";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "Int16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "Int32";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "Int64";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "UInt32";
  else if constexpr (std::is_same_v<T, std::string>) return "String";
  else if constexpr (std::is_same_v<T, AlpacaDateTime>) return "DateTime";
  else if constexpr (std::is_same_v<T, AlpacaStateValue>) return "AlpacaStateValue";
  else if constexpr (detail::IsVector<T>::value) return AlpacaJsonEntryName<typename T::value_type>() + "Array";
  else if constexpr (IsAlpacaValueResponse<T>::value)
    return "AlpacaValueResponse" + AlpacaJsonEntryName<typename T::ValueType>();
  else if constexpr (detail::JsonRecord<T>) return std::string(T::JsonTypeName);
  else if constexpr (std::is_enum_v<T>) return std::string(JsonTypeName(T{}));
  else return detail::DemangledTypeName(typeid(T).name());
}

}  // namespace astrovane::alpaca
