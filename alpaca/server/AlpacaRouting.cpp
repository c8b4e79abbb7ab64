#include "alpaca/server/AlpacaRouting.h"

#include <stdexcept>

#include "alpaca/server/AlpacaLog.h"
#include "core/Log.h"
#include "platform/AsciiText.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {
namespace {

constexpr const char* kBindingLogCategory = "ASCOM.Velsant.Alpaca.RouteBinding";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = platform::AsciiLower(c);
  return out;
}

// Segments of a path; a trailing "/" makes no segment of its own.
std::vector<std::string_view> PathSegments(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) {
      out.push_back(path.substr(pos));
      return out;
    }
    out.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
}

// The second text is already lower case.
bool EqualsLowered(std::string_view text, std::string_view lowered) {
  return platform::EqualsIgnoreAsciiCase(text, lowered);
}

}  // namespace

void AlpacaEndpoints::MapGet0(const std::string& pattern, AlpacaRootHandler handler) {
  Add("GET", pattern, [handler = std::move(handler)](AlpacaHttpContext&, Binding&) { return handler(); });
}

void AlpacaEndpoints::MapGet1(const std::string& pattern, AlpacaManagementHandler handler) {
  Add("GET", pattern, [handler = std::move(handler)](AlpacaHttpContext& context, Binding& binding) {
    return handler(context, *binding.Transactions);
  });
}

void AlpacaEndpoints::Add(const std::string& verb, const std::string& pattern,
                          std::function<AlpacaResult(AlpacaHttpContext&, Binding&)> invoke) {
  Route route;
  route.Verb = verb;
  for (auto piece : PathSegments(pattern)) {
    Segment segment;
    if (piece.size() > 2 && piece.front() == '{' && piece.back() == '}') {
      std::string_view inner = piece.substr(1, piece.size() - 2);
      auto colon = inner.find(':');
      if (colon == std::string_view::npos || inner.substr(colon + 1) != "int")
        throw std::invalid_argument("Route parameters must be {name:int}: " + pattern);
      segment.Parameter = std::string(inner.substr(0, colon));
      if (EqualsLowered(segment.Parameter, "devicenumber")) route.HasDeviceNumber = true;
    } else {
      segment.Literal = Lower(piece);
    }
    route.Segments.push_back(std::move(segment));
  }
  route.Invoke = std::move(invoke);
  routes_.push_back(std::move(route));
}

AlpacaResult AlpacaEndpoints::Dispatch(AlpacaHttpContext& context) const {
  const auto segments = PathSegments(context.Path);
  const Route* pathMatch = nullptr;
  const Route* match = nullptr;
  // HEAD is answered as GET without a body by the HTTP server.
  const std::string verb = context.Method == "HEAD" ? "GET" : context.Method;
  for (const auto& route : routes_) {
    if (route.Segments.size() != segments.size()) continue;
    bool matches = true;
    for (std::size_t i = 0; i < segments.size() && matches; ++i) {
      const Segment& s = route.Segments[i];
      if (s.Parameter.empty())
        matches = EqualsLowered(segments[i], s.Literal);
      else
        matches = num::ParseInt32(segments[i]).has_value();
    }
    if (!matches) continue;
    pathMatch = &route;
    if (route.Verb == verb) {
      match = &route;
      break;
    }
  }
  if (!match) return AlpacaResult{pathMatch ? 405 : 404, std::string(), std::string()};

  context.RouteValues.clear();
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (!match->Segments[i].Parameter.empty())
      context.RouteValues.emplace_back(match->Segments[i].Parameter, std::string(segments[i]));

  Binding binding;
  binding.Transactions = &transactions_;
  if (match->HasDeviceNumber) {
    auto text = context.RouteValue("deviceNumber");
    if (!text) {
      binding.Failed = true;
      WriteAlpacaLog({AlpacaLogLevel::Debug, kBindingLogCategory, 4, "RequiredParameterNotProvided",
                      "Required parameter \"int deviceNumber\" was not provided from route or query string."});
    } else if (!text->empty()) {
      auto number = num::ParseInt32(*text);
      if (number) {
        binding.DeviceNumber = *number;
      } else {
        binding.Failed = true;
        WriteAlpacaLog({AlpacaLogLevel::Debug, kBindingLogCategory, 3, "ParameterBindingFailed",
                        "Failed to bind parameter \"int deviceNumber\" from \"" + Fundamentals::EscapeForLog(*text) +
                            "\"."});
      }
    }
  }
  return match->Invoke(context, binding);
}

}  // namespace astrovane::alpaca
