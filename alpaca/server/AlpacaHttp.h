#pragma once
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The HTTP request and reply as the Alpaca side sees them, apart from the HTTP server that carries them.
namespace astrovane::alpaca {

// One request. The body is read only when asked for, once.
class AlpacaHttpContext {
 public:
  std::string Method;       // as sent ("GET", "PUT"...)
  std::string Path;         // the decoded path, without the query string
  std::string RawPath;      // the path as sent, still escaped (for log lines)
  std::string QueryString;  // the raw query string after "?", still escaped
  std::vector<std::pair<std::string, std::string>> Headers;
  // Route values of the matched route, such as "deviceNumber".
  std::vector<std::pair<std::string, std::string>> RouteValues;
  // Fires when the host stops: long waits of a handler end early on it.
  std::stop_token Stopping;
  // Gives the whole body; throws when it could not be read (too large). Empty function: no body.
  std::function<std::string()> BodyReader;

  // The first header of that name, compared without regard to letter case.
  std::optional<std::string> Header(std::string_view name) const;
  std::optional<std::string> RouteValue(std::string_view name) const;
  // The body, read on the first call; later calls answer the same text.
  const std::string& Body();
  // The body was asked for.
  bool HasReadBody() const { return body_.has_value(); }

 private:
  std::optional<std::string> body_;
};

// What a handler answers; the host writes it. An empty content type writes the body without one.
struct AlpacaResult {
  int Status = 200;
  std::string ContentType;
  std::string Body;
};

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

}  // namespace astrovane::alpaca
