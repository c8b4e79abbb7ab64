#pragma once
#include <string>
#include <string_view>

namespace astrovane::json {

// Appends the JSON string body (no quotes) of UTF-8 text in the one escaping that the settings files
// and the Alpaca replies share: pure ASCII; every character outside printable ASCII and each of
// " & ' + < > ` as \uXXXX with upper-case hex (surrogate pairs beyond the basic plane); \b \f \n \r \t;
// a doubled backslash. Bytes that are not valid UTF-8 are written as U+FFFD.
void AppendEscaped(std::string& out, std::string_view utf8);

// The quoted JSON string of UTF-8 text.
std::string Quote(std::string_view utf8);

// Decodes one code point at text[i] (advancing i); U+FFFD for an invalid sequence (one byte consumed).
char32_t DecodeUtf8(std::string_view text, std::size_t& i);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace astrovane::json
