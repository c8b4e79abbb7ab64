/*
 * Turns the texts typed in the mount settings window into integers for the mount, and values read
 * from the mount into ones fit to show. The entry functions parse first and then check the range,
 * so a bad text gives no value instead of a clamped one. The shown-value functions take any
 * integer and replace or clamp it.
 */
#include "mount/MountSettingsRules.h"

#include <cmath>

#include "core/Language.h"
#include "platform/Numbers.h"

namespace astrovane::mount {
namespace {

std::optional<int> IntegerWithin(const std::string& text, int least, int most) {
  const auto value = num::ParseInt32(text);
  if (!value || *value < least || *value > most) return std::nullopt;
  return *value;
}

}  // namespace

std::optional<int> RaGuidingRateEntry(const std::string& text) { return IntegerWithin(text, 1, 90); }

std::optional<int> DecGuidingRateEntry(const std::string& text) { return IntegerWithin(text, 10, 99); }

std::optional<int> MeridianDegreesEntry(const std::string& text) {
  const auto degrees = num::ParseInt32(text);
  if (!degrees || *degrees < 0) return std::nullopt;
  return *degrees;
}

std::optional<int> CustomTrackingRateEntry(const std::string& text) {
  const auto rate = num::ParseFiniteDouble(text);
  if (!rate) return std::nullopt;
  // Scaling comes before the range check, so the limits apply to the rounded value: 1.00274 gives
  // 10027.4 and then 10027, while 0.09 gives 900 and is refused. Checking while still a double
  // keeps the cast below within int for huge inputs.
  const double scaled = std::nearbyint(*rate * 10000.0);
  if (scaled < 1000 || scaled > 19000) return std::nullopt;
  return static_cast<int>(scaled);
}

std::optional<int> AltitudeLimitEntry(const std::string& text) { return IntegerWithin(text, -89, 89); }

int ShownRaGuidingRate(int read) { return read < 1 || read > 90 ? 50 : read; }

int ShownDecGuidingRate(int read) { return read < 10 || read > 99 ? 50 : read; }

int ShownCustomTrackingRate(int read) {
  if (read == 0) return 10000;
  if (read < 1000) return 1000;
  if (read > 19000) return 19000;
  return read;
}

int ShownAltitudeLimit(int read) { return read < -89 || read > 89 ? 0 : read; }

int ShownMaximumSlewRate(int read) { return read < 7 || read > 9 ? 9 : read; }

std::string InvalidEntriesMessage(const std::array<bool, kAppliedEntryCount>& valid, bool chinese) {
  static constexpr const char* kEnglish[kAppliedEntryCount] = {"Guiding Rate", "Meridian limit", "Altitude limit",
                                                       "Custom tracking rate"};
  static constexpr const char* kChinese[kAppliedEntryCount] = {"导星速率", "中天翻转限位", "高度限位", "自定义跟踪速率"};
  // The Chinese list puts its separator before each entry as the design has it.
  static constexpr const char* kChineseSeparators[kAppliedEntryCount] = {"", " 、", " 、", ", "};
  std::string list;
  for (int i = 0; i < kAppliedEntryCount; ++i) {
    if (valid[i]) continue;
    // The separator belongs to the entry being added, so the first refused entry gets none,
    // whichever it is. With only entries 1 and 3 refused, the English text is "Invalid Meridian
    // limit, Custom tracking rate!".
    if (!list.empty()) list += ByLanguage(chinese, ", ", kChineseSeparators[i]);
    list += ByLanguage(chinese, kEnglish[i], kChinese[i]);
  }
  if (list.empty()) return list;
  return ByLanguage(chinese, "Invalid ", "非法的") + list + ByLanguage(chinese, "!", "！");
}

}  // namespace astrovane::mount
