/*
 * Keeps a table of routes and sends each request to the first one that fits its path and verb. The
 * Map functions wrap their handlers into one common call shape, and Add stores the route and files
 * its position in a hash index. Dispatch uses that index to narrow the candidates, then compares
 * them segment by segment, fills the route values and the Binding, and calls the handler. Routes
 * have to be added before the requests that need them are dispatched.
 */
#include "alpaca/server/AlpacaRouting.h"

#include <algorithm>
#include <array>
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

// More segments than any route has.
constexpr std::size_t kMostSegments = 16;

// Segments of a path; a trailing "/" makes no segment of its own. False when there are more than
// kMostSegments.
struct PathSegments {
  // Views into the split path, which must outlive them; only the first count items are meaningful.
  std::array<std::string_view, kMostSegments> items;
  std::size_t count = 0;
};

bool SplitPath(std::string_view path, PathSegments& out) {
  out.count = 0;
  // One slash is removed at each end, so "/" gives no segments, while "/a//b" keeps an empty one
  // in the middle and gives three.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return true;
  for (std::size_t pos = 0;;) {
    // Tested before storing, so the array cannot overflow; a seventeenth segment ends the split
    // with false.
    if (out.count == kMostSegments) return false;
    std::size_t slash = path.find('/', pos);
    out.items[out.count++] = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (slash == std::string_view::npos) return true;
    pos = slash + 1;
  }
}

// The second text is already lower case.
bool EqualsLowered(std::string_view text, std::string_view lowered) {
  return platform::EqualsIgnoreAsciiCase(text, lowered);
}

// The index key of a number of segments and a last segment (any letter case; empty for a route that
// ends in a parameter).
std::uint64_t IndexKey(std::size_t segments, std::string_view last) {
  // The segment count goes into the starting value, so the same last word at another depth
  // normally gets another key. Two routes may still share a key, which is harmless because
  // Dispatch compares the segments themselves.
  std::uint64_t hash = 14695981039346656037ull ^ segments;
  for (char c : last) hash = (hash ^ static_cast<unsigned char>(platform::AsciiLower(c))) * 1099511628211ull;
  return hash;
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

// The route is built in a local object, so a pattern that is refused with an exception leaves the
// table as it was.
void AlpacaEndpoints::Add(const std::string& verb, const std::string& pattern,
                          std::function<AlpacaResult(AlpacaHttpContext&, Binding&)> invoke) {
  Route route;
  route.Verb = verb;
  PathSegments pieces;
  if (!SplitPath(pattern, pieces)) throw std::invalid_argument("Route has too many segments: " + pattern);
  for (std::size_t p = 0; p < pieces.count; ++p) {
    const std::string_view piece = pieces.items[p];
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
  // A route that ends in a parameter has an empty Literal there and is filed under the empty word,
  // as is the route for "/".
  const std::string_view last = route.Segments.empty() ? std::string_view() : route.Segments.back().Literal;
  // Has to run before the push_back below, while routes_.size() is still the position the new
  // route will get.
  index_[IndexKey(route.Segments.size(), last)].push_back(static_cast<std::uint32_t>(routes_.size()));
  routes_.push_back(std::move(route));
}

AlpacaResult AlpacaEndpoints::Dispatch(AlpacaHttpContext& context) const {
  PathSegments path;
  if (!SplitPath(context.Path, path)) return AlpacaResult{404, std::string(), std::string()};
  const std::size_t count = path.count;
  const auto& segments = path.items;
  const Route* pathMatch = nullptr;
  const Route* match = nullptr;
  // HEAD is answered as GET without a body by the HTTP server.
  const std::string_view verb = context.Method == "HEAD" ? std::string_view("GET") : std::string_view(context.Method);
  // The candidates: the routes with this last segment and those that end in a parameter, taken in the
  // order they were added, so the first route that matches wins as in a scan of all of them.
  static const std::vector<std::uint32_t> kNone;
  auto bucket = [&](std::string_view last) -> const std::vector<std::uint32_t>& {
    auto found = index_.find(IndexKey(count, last));
    return found == index_.end() ? kNone : found->second;
  };
  // With no segments there is no last one to look up; the route for "/" is found through the empty
  // word instead.
  const auto& named = count == 0 ? kNone : bucket(segments[count - 1]);
  const auto& open = bucket(std::string_view());
  auto a = named.begin();
  auto b = open.begin();
  // Merges two ascending lists, as Add files growing positions. With named 2, 7 and open 4 the
  // order is 2, 4, 7.
  while (a != named.end() || b != open.end()) {
    std::uint32_t next;
    if (b == open.end() || (a != named.end() && *a < *b)) {
      next = *a++;
    } else {
      // Both lists can hold the same route, for instance when the last segment is empty and both
      // lookups reach one bucket. It is then tried once.
      if (a != named.end() && *a == *b) ++a;
      next = *b++;
    }
    const Route& route = routes_[next];
    // Routes with another segment count can share a hash key, and the loop below relies on equal
    // counts when it indexes both sides.
    if (route.Segments.size() != count) continue;
    bool matches = true;
    for (std::size_t i = 0; i < count && matches; ++i) {
      const Segment& s = route.Segments[i];
      // A parameter takes part in the match: text that does not parse as a 32-bit integer rules
      // the route out, which can end in 404.
      if (s.Parameter.empty())
        matches = EqualsLowered(segments[i], s.Literal);
      else
        matches = num::ParseInt32(segments[i]).has_value();
    }
    if (!matches) continue;
    // Remembers that the path exists, so a wrong verb gives 405 instead of 404. The search goes
    // on, because a later route may have the same path and the right verb.
    pathMatch = &route;
    if (route.Verb == verb) {
      match = &route;
      break;
    }
  }
  if (!match) return AlpacaResult{pathMatch ? 405 : 404, std::string(), std::string()};

  // Done only once a route is chosen, so values from candidates that failed do not reach the
  // handler.
  context.RouteValues.clear();
  for (std::size_t i = 0; i < count; ++i)
    if (!match->Segments[i].Parameter.empty())
      context.RouteValues.emplace_back(match->Segments[i].Parameter, std::string(segments[i]));

  Binding binding;
  binding.Transactions = &transactions_;
  if (match->HasDeviceNumber) {
    auto text = context.RouteValue("deviceNumber");
    if (!text) {
      // A failed binding does not end the request here: Invoke is still called and learns of it
      // through Failed.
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
