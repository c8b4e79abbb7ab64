#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alpaca/server/AlpacaHttp.h"
#include "alpaca/wire/AlpacaDateTime.h"

namespace astrovane::alpaca {

// Query or form parameters. Letter case does not separate keys: the first spelling is kept and every
// value joins it in arrival order. A hash index on the lower-cased key keeps a huge form linear.
class AlpacaParameterCollection {
 public:
  struct Entry {
    std::string Key;
    std::vector<std::string> Values;
  };

  void Add(std::string key, std::string value);
  const std::vector<Entry>& Entries() const { return entries_; }
  std::size_t Count() const { return entries_.size(); }
  std::size_t ValueCount() const { return valueCount_; }

  // The key that equals name in any ASCII letter case, or nullptr.
  const Entry* FindIgnoreCase(std::string_view name) const;
  // The key spelled exactly as name, or nullptr.
  const Entry* FindExact(std::string_view name) const;

  // "a=1&b=2" with "+" as a blank and %XX escapes; a key without "=" has the empty value. Parsing stops
  // with an error as soon as more than valueLimit values have been read.
  static AlpacaParameterCollection ParseUrlEncoded(std::string_view text, std::size_t valueLimit = SIZE_MAX);

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // lower-case key -> entry
  std::size_t valueCount_ = 0;
};

// The most values a form may carry, and the largest body a form is read from.
inline constexpr std::size_t kFormValueCountLimit = 1024;
inline constexpr std::size_t kFormBodyLimit = 4 * 1024 * 1024;

// The parameters of one Alpaca request with their typed getters. Every missing or malformed
// parameter raises AlpacaBadRequestException with the message the client sees.
class AlpacaRequest {
 public:
  AlpacaParameterCollection Query;
  std::optional<AlpacaParameterCollection> Form;
  bool IsGet = false;
  std::string Method;   // for warnings
  std::string RawPath;  // for warnings

  // Reads the query string and, when the body is a form, the form. A form that cannot be read raises
  // the reader's own error (not an Alpaca error).
  static AlpacaRequest CreateAsync(AlpacaHttpContext& context);

  // The query string (exact key), then the form (exact key; "ClientID" in any letter case), then for a
  // GET the query string in any letter case. A key without a value gives "" and counts as found.
  bool TryGetValue(std::string_view name, std::string& value) const;
  std::optional<std::string> GetOptionalString(std::string_view name) const;
  std::string GetRequiredString(std::string_view name) const;
  bool GetBoolean(std::string_view name) const;
  std::int32_t GetInt32(std::string_view name) const;
  double GetDouble(std::string_view name) const;
  AlpacaDateTime GetDateTime(std::string_view name) const;

  // 0 when absent; else an unsigned 32-bit integer or the bad-request error.
  std::uint32_t ParseClientID() const;
  std::uint32_t ParseClientTransactionID() const;
  // The same, writing the warning "InvalidClientIDRequest" / "InvalidClientTransactionIDRequest" first.
  std::uint32_t GetClientID(const AlpacaHttpContext& context) const;
  std::uint32_t GetClientTransactionID(const AlpacaHttpContext& context) const;
};

// %XX escapes decoded (a "%" without two hex digits stays as it is); "+" becomes a blank in form and
// query components, and stays "+" in a path.
std::string PercentDecode(std::string_view text, bool plusIsBlank);

// The media type of a Content-Type value is one of the two form types (letter case ignored).
bool IsFormContentType(std::string_view contentType);

// Reads a date and time: ISO 8601 (date, "T" or a blank, time with an optional fraction, then an
// optional "Z" or offset) or month/day/year with an optional time and AM/PM. Without an offset the
// text is UTC. The result is UTC; nothing when the text does not read or lies outside years 1..9999.
std::optional<AlpacaDateTime> ParseAlpacaDateTime(std::string_view text);

// The log category of the parameter warnings.
inline constexpr const char* kAlpacaRequestLogCategory = "ASCOM.Velsant.Alpaca.Request";

}  // namespace astrovane::alpaca
