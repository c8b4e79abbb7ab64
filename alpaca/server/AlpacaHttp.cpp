/*
 * Finds header and route values by a linear search that ignores ASCII letter case, and keeps the
 * body after its first read.
 */
#include "alpaca/server/AlpacaHttp.h"

#include "platform/AsciiText.h"

namespace astrovane::alpaca {
using platform::EqualsIgnoreAsciiCase;

std::optional<std::string> AlpacaHttpContext::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers)
    if (EqualsIgnoreAsciiCase(key, name)) return value;
  return std::nullopt;
}

std::optional<std::string> AlpacaHttpContext::RouteValue(std::string_view name) const {
  for (const auto& [key, value] : RouteValues)
    if (EqualsIgnoreAsciiCase(key, name)) return value;
  return std::nullopt;
}

const std::string& AlpacaHttpContext::Body() {
  // A reader that throws leaves body_ unset, so the next call runs it again.
  if (!body_) body_ = BodyReader ? BodyReader() : std::string();
  return *body_;
}

}  // namespace astrovane::alpaca
