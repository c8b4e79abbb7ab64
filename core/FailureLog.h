#pragma once
#include <exception>
#include <string>
#include <string_view>

// The log of failures that a loop survives (relay passes, refresh ticks, polls): each kind of failure of
// one place is written once, and again only after that place has worked in between, so a dead link
// that fails every pass does not fill the log.
namespace astrovane::Fundamentals {

// Writes "ERROR: <place> failed: <type: message>" unless the same failure of this place was written
// since the place last worked. A place keeps at most a few kinds apart; beyond them it stays quiet
// until it works again.
void LogFailure(std::string_view place, std::exception_ptr error = std::current_exception());
// The place worked: its next failure is written again.
void ClearFailure(std::string_view place);

}  // namespace astrovane::Fundamentals
