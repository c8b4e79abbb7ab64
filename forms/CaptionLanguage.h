#pragma once
#include <atomic>
#include <optional>

// The language a window's captions are written in. Each window keeps it in one std::atomic<int> static
// of its class (its handlers and the tests read it there; a refresh may run off the UI thread), and its
// refresh writes the captions again only when the program's language differs from it.
namespace astrovane::forms {

// No language: the next refresh writes every caption.
inline constexpr int kNoCaptionLanguage = 99;

// Sets the tracker to no language, so that the next refresh writes every caption (a new window, or a
// state its captions show has changed).
void ForgetCaptionLanguage(std::atomic<int>& captionLanguage);

// The language when it differs from the one the captions are in, then stored as theirs; none when they
// are in it already. Without a language given, the program's language now.
std::optional<int> TakeLanguageChange(std::atomic<int>& captionLanguage);
std::optional<int> TakeLanguageChange(std::atomic<int>& captionLanguage, int language);

}  // namespace astrovane::forms
