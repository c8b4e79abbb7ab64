#pragma once
#include <array>
#include <optional>
#include <string>

// The mount settings window's rules that need no window: which entries may go to the mount, what a read
// of the mount shows, and the message that names the entries refused. The window calls them; the tests
// check them directly.
namespace astrovane::mount {

// ---- Entries (the boxes' texts): the value to send; none when the text is no number or out of range.
// Guiding rates in hundredths of the sidereal rate: RA 1 to 90, Dec 10 to 99.
std::optional<int> RaGuidingRateEntry(const std::string& text);
std::optional<int> DecGuidingRateEntry(const std::string& text);
// Degrees past the meridian, 0 or more (the model's limit cuts them afterwards).
std::optional<int> MeridianDegreesEntry(const std::string& text);
// The custom tracking rate, a multiple of the sidereal rate, in ten-thousandths rounded half to even:
// 1000 to 19000.
std::optional<int> CustomTrackingRateEntry(const std::string& text);
// Degrees above the horizon, -89 to 89 (the window asks before it sends one below the horizon).
std::optional<int> AltitudeLimitEntry(const std::string& text);

// ---- What a read shows: a reply out of range, or none, shows the default.
int ShownRaGuidingRate(int read);       // 50 outside 1..90
int ShownDecGuidingRate(int read);      // 50 outside 10..99
int ShownCustomTrackingRate(int read);  // 10000 for none (0), else held within 1000..19000
int ShownAltitudeLimit(int read);       // 0 outside -89..89
int ShownMaximumSlewRate(int read);     // 9 outside 7..9

// The entries checked when settings are applied, in the order the message names them.
enum AppliedEntry { kGuidingRateEntry, kMeridianLimitEntry, kAltitudeLimitEntry, kCustomRateEntry, kAppliedEntryCount };
// "Invalid <the refused entries>!" in the language; empty when every entry was taken.
std::string InvalidEntriesMessage(const std::array<bool, kAppliedEntryCount>& valid, bool chinese);

}  // namespace astrovane::mount
