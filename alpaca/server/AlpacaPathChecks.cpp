/*
 * Screens request paths ahead of routing in two steps, each of which either builds a refusal or
 * hands the request on to next. The decisions sit in functions that look at the path text alone,
 * and the two Reject functions turn their answers into an AlpacaResult. The casing step compares
 * device types both exactly and without case. The number step knows the lower-case spelling only,
 * so a wrongly cased type gets no number message.
 */
#include "alpaca/server/AlpacaPathChecks.h"

#include <vector>

#include "platform/AsciiText.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca::Program {
namespace {

constexpr std::string_view kDeviceTypes[] = {"telescope", "filterwheel", "rotator", "focuser"};

// Cut at every "/", dropping empty pieces.
std::vector<std::string_view> SplitPath(std::string_view path) {
  // The pieces are views into path, so the text behind path must outlive them. "/api//v1/" gives
  // "api" and "v1".
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > pos) pieces.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return pieces;
}

using platform::EqualsIgnoreAsciiCase;

AlpacaResult Refusal(int status, std::string body) { return AlpacaResult{status, std::string(), std::move(body)}; }

}  // namespace

bool ContainsUpperCaseLetter(std::string_view text) {
  for (char c : text)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

bool IsAlpacaDeviceType(std::string_view piece) {
  for (auto type : kDeviceTypes)
    if (piece == type) return true;
  return false;
}

bool IsAlpacaDeviceTypeIgnoreCase(std::string_view piece) {
  for (auto type : kDeviceTypes)
    if (EqualsIgnoreAsciiCase(piece, type)) return true;
  return false;
}

bool IsIntegerText(std::string_view piece) {
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) piece.remove_prefix(1);
  if (piece.empty()) return false;
  for (char c : piece)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string GetDeviceNumberErrorText(std::string_view deviceType) {
  std::string word = deviceType == "filterwheel" ? "filter wheel" : std::string(deviceType);
  return "Invalid " + word + " device number. This Alpaca host exposes " + word + " 0.";
}

int GetPathCasingStatusCode(std::string_view path) {
  if (path.empty() || !ContainsUpperCaseLetter(path)) return 0;
  auto pieces = SplitPath(path);
  if (pieces.size() < 3 || pieces[0] != "api") return 404;
  // "/api/v1/Telescope/0" gives 400, while "/api/v1/telescope/0/Connected" gives 404 because its
  // type is already lower case. Pieces after the type do not change the answer.
  if (pieces[1] == "v1" && IsAlpacaDeviceTypeIgnoreCase(pieces[2]) && !IsAlpacaDeviceType(pieces[2])) return 400;
  return 404;
}

std::optional<std::string> GetInvalidDeviceNumberMessage(std::string_view path) {
  if (path.empty()) return std::nullopt;
  auto pieces = SplitPath(path);
  if (pieces.size() < 4 || pieces[0] != "api" || pieces[1] != "v1" || !IsAlpacaDeviceType(pieces[2]) ||
      !IsIntegerText(pieces[3]))
    return std::nullopt;
  // Digits that do not parse as 32 bits leave number empty and are refused like any other wrong
  // number. A piece that is not integer text has already returned without a message and is left to
  // routing.
  auto number = num::ParseInt32(pieces[3]);
  if (number && *number == 0) return std::nullopt;
  return GetDeviceNumberErrorText(pieces[2]);
}

AlpacaResult RejectInvalidAlpacaPathCasingAsync(AlpacaHttpContext& context, const AlpacaNext& next) {
  switch (GetPathCasingStatusCode(context.Path)) {
    case 400: return Refusal(400, kPathCasingRefusal);
    case 404: return Refusal(404, std::string());
    default: return next(context);
  }
}

AlpacaResult RejectInvalidConfiguredDeviceNumberAsync(AlpacaHttpContext& context, const AlpacaNext& next) {
  if (auto message = GetInvalidDeviceNumberMessage(context.Path)) return Refusal(400, std::move(*message));
  return next(context);
}

}  // namespace astrovane::alpaca::Program
