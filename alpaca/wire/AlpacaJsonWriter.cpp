/*
 * Holds the non-template part of the JSON writing: quoted strings, state entries and type names. A
 * state entry is written by visiting its value, and AppendState picks the form by the type held.
 * Text in the entry's name or value goes through AppendJsonString, which applies the length limit.
 */
#include "alpaca/wire/AlpacaJsonWriter.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "core/ErrorText.h"
#include "core/JsonText.h"

namespace astrovane::alpaca {
namespace {

constexpr std::size_t kMaxStringUnits = 166666666;

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  // DecodeUtf8 moves i forward; code points from 0x10000 up take a surrogate pair, so they count
  // as two.
  for (std::size_t i = 0; i < utf8.size();) units += json::DecodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
  return units;
}

template <typename T>
void AppendState(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::monostate>) {
    // An entry holding no value is written as an empty string, unlike an absent AlpacaOtherValue
    // text, which becomes null.
    out += "\"\"";
  } else if constexpr (std::is_same_v<T, bool>) {
    // Tested before the integers, because bool is an integral type too.
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    AppendJsonInteger(out, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    AppendJsonNumber(out, value);
  } else if constexpr (std::is_same_v<T, AlpacaDateTime>) {
    out.push_back('"');
    AppendIsoDateTime(out, value);
    out.push_back('"');
  } else if constexpr (std::is_same_v<T, std::string>) {
    AppendJsonString(out, value);
  } else {
    // A type added to the state value without a branch here stops the build.
    static_assert(std::is_same_v<T, AlpacaOtherValue>);
    if (value.Text)
      AppendJsonString(out, *value.Text);
    else
      out += "null";
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  // A UTF-8 text has at least as many bytes as UTF-16 units, so only long texts need counting.
  if (utf8.size() > kMaxStringUnits && Utf16Length(utf8) > kMaxStringUnits)
    throw std::invalid_argument("The JSON value is too large to write.");
  out.push_back('"');
  json::AppendEscaped(out, utf8);
  out.push_back('"');
}

void AlpacaStateValueConverter::Write(std::string& out, const AlpacaStateValue& entry) {
  out += "{\"Name\":";
  if (entry.Name)
    AppendJsonString(out, *entry.Name);
  else
    out += "null";
  out += ",\"Value\":";
  std::visit([&](const auto& v) { AppendState(out, v); }, entry.Value);
  out.push_back('}');
}

namespace detail {

std::string DemangledTypeName(const char* mangled) { return Fundamentals::Demangle(mangled); }

}  // namespace detail
}  // namespace astrovane::alpaca
