/*
 * Checks how a language index selects between English and Chinese text, with the index passed in
 * or taken from the shared LanguageIndex.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Language.h"
#include "core/ProgramState.h"

namespace astrovane {
namespace {

TEST(Language, OnlyIndexOneIsChinese) {
  struct Case {
    int language;
    bool chinese;
  };
  // -1 is what a cleared language list reports.
  const Case cases[] = {{-1, false}, {0, false}, {1, true}, {2, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsChinese(c.language), c.chinese) << c.language;
    EXPECT_STREQ(ByLanguage(IsChinese(c.language), "Park", "归位"), c.chinese ? "归位" : "Park") << c.language;
  }
}

TEST(Language, WithoutAnIndexTheLanguageOfTheMomentCounts) {
  // The index is global to the process, so it is put back for later tests.
  const int saved = Fundamentals::LanguageIndex.load();
  Fundamentals::LanguageIndex.store(1);
  EXPECT_TRUE(IsChinese());
  Fundamentals::LanguageIndex.store(-1);
  EXPECT_FALSE(IsChinese());
  Fundamentals::LanguageIndex.store(saved);
}

TEST(Language, TheTextServesStdString) {
  const std::string text = std::string(ByLanguage(true, "Error Message", "错误信息")) + "!";
  EXPECT_EQ(text, "错误信息!");
}

}  // namespace
}  // namespace astrovane
