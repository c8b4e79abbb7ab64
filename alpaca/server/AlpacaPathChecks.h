#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "alpaca/server/AlpacaHttp.h"

// The two checks that run before routing: Alpaca paths are lower case, and this host offers device
// number 0 of each type only.
namespace astrovane::alpaca::Program {

using AlpacaNext = std::function<AlpacaResult(AlpacaHttpContext&)>;

inline constexpr const char* kPathCasingRefusal = "Alpaca request paths are case-sensitive.";

// A path with a capital letter: 400 with the casing text when only the device type is wrongly cased,
// else 404 with no body. Otherwise next.
AlpacaResult RejectInvalidAlpacaPathCasingAsync(AlpacaHttpContext& context, const AlpacaNext& next);
// A device path whose device number is not 0: 400 with the device type's text. Otherwise next.
AlpacaResult RejectInvalidConfiguredDeviceNumberAsync(AlpacaHttpContext& context, const AlpacaNext& next);

// 0 (pass), 400 or 404.
int GetPathCasingStatusCode(std::string_view path);
// The refusal text of the device type, or nothing.
std::optional<std::string> GetInvalidDeviceNumberMessage(std::string_view path);

bool ContainsUpperCaseLetter(std::string_view text);
bool IsAlpacaDeviceType(std::string_view piece);
bool IsAlpacaDeviceTypeIgnoreCase(std::string_view piece);
// An optional "+" or "-" and one or more digits, nothing else.
bool IsIntegerText(std::string_view piece);
// "Invalid <word> device number. This Alpaca host exposes <word> 0." for one of the four segments.
std::string GetDeviceNumberErrorText(std::string_view deviceType);

}  // namespace astrovane::alpaca::Program
