/*
 * Tells a window's refresh whether its captions must be rewritten, by swapping the language in the
 * window's tracker.
 */
#include "forms/CaptionLanguage.h"

#include "core/ProgramState.h"

namespace astrovane::forms {

void ForgetCaptionLanguage(std::atomic<int>& captionLanguage) { captionLanguage = kNoCaptionLanguage; }

std::optional<int> TakeLanguageChange(std::atomic<int>& captionLanguage) {
  return TakeLanguageChange(captionLanguage, Fundamentals::LanguageIndex.load());
}

std::optional<int> TakeLanguageChange(std::atomic<int>& captionLanguage, int language) {
  // Compare and store are one atomic step, so of two refreshes running at once for the same new
  // language only one gets it.
  if (captionLanguage.exchange(language) == language) return std::nullopt;
  return language;
}

}  // namespace astrovane::forms
