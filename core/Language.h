#pragma once
// The program's two languages. Index 1 is Simplified Chinese; any other index, including one not yet
// chosen (-1), is English.
#include "core/ProgramState.h"

namespace astrovane {

// Whether the language index is Chinese; without one, the language chosen now.
inline bool IsChinese(int language = Fundamentals::LanguageIndex.load()) { return language == 1; }

// The text in the chosen language. The texts are UTF-8 literals, so the result serves std::string and
// QString alike and outlives the call.
inline const char* ByLanguage(bool chinese, const char* english, const char* chineseText) {
  return chinese ? chineseText : english;
}

// The caption of the program's error boxes, written here once.
inline constexpr const char* kErrorMessageEnglish = "Error Message";
inline constexpr const char* kErrorMessageChinese = "错误信息";
inline const char* ErrorMessageCaption(bool chinese) {
  return ByLanguage(chinese, kErrorMessageEnglish, kErrorMessageChinese);
}

}  // namespace astrovane
