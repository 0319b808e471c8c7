/*
 * Checks how locale names become spelling languages: codeset and modifier are cut off, C and POSIX
 * are dropped, and repeats are merged in order of first appearance, so en_US.UTF-8 and en_US give
 * a single en_US.
 */
#include "gui/spelling.h"

#include <gtest/gtest.h>

namespace ombrix::gui {
namespace {

TEST(Spelling, LanguagesOfTheLocaleWithoutCodesetModifierOrTheCLocale) {
  struct Case {
    const char* name;
    std::vector<std::string> locale_names;
    std::vector<std::string> languages;
  };
  const Case cases[] = {
      {"an English locale as GLib lists it", {"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
      {"a language list", {"de_CH", "de", "fr_FR@euro", "fr", "C"}, {"de_CH", "de", "fr_FR", "fr"}},
      {"the C locale alone", {"C.UTF-8", "C"}, {}},
      {"POSIX", {"POSIX"}, {}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spelling_languages(c.locale_names), c.languages);
  }
}

TEST(Spelling, NoMoreThanTheLimitOfLanguages) {
  std::vector<std::string> names;
  // Builds 26 distinct names, xa to xz, so that the limit and not the merging of repeats shortens
  // the list.
  for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string("x") + c);
  const auto languages = spelling_languages(names);
  ASSERT_EQ(languages.size(), kMaxSpellingLanguages);
  EXPECT_EQ(languages.front(), "xa");
}

}  // namespace
}  // namespace ombrix::gui
