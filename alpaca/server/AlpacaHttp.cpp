#include "alpaca/server/AlpacaHttp.h"

namespace astrovane::alpaca {
namespace {
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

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
  if (!body_) body_ = BodyReader ? BodyReader() : std::string();
  return *body_;
}

std::vector<AlpacaHttpContext::FormPart> AlpacaHttpContext::ReadMultipart() {
  multipartRead_ = true;
  return MultipartReader();
}

}  // namespace astrovane::alpaca
