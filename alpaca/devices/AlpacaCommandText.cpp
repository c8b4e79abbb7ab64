/*
 * Accepts or refuses client command text by its length and characters, as a bare body or as a
 * whole frame.
 */
#include "alpaca/devices/AlpacaCommandText.h"

namespace astrovane::alpaca {
namespace {

bool IsPlainCharacter(char c) { return c >= 0x20 && c <= 0x7E && c != ':' && c != '#'; }

bool AllPlain(std::string_view text) {
  for (char c : text)
    if (!IsPlainCharacter(c)) return false;
  return true;
}

}  // namespace

bool IsCommandBody(std::string_view text) {
  return !text.empty() && text.size() <= kMaxClientCommandLength && AllPlain(text);
}

bool IsSingleCommandFrame(std::string_view text) {
  // ":FI#" passes; ":FI#:RI#" fails, because its inside "FI#:RI" holds framing characters.
  if (text.size() < 2 || text.size() > kMaxClientCommandLength) return false;
  if (text.front() != ':' || text.back() != '#') return false;
  return AllPlain(text.substr(1, text.size() - 2));
}

}  // namespace astrovane::alpaca
