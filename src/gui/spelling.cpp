/*
 * Reduces locale names to distinct dictionary names in one pass that keeps their order, so the cap
 * drops the least preferred.
 */
#include "gui/spelling.h"

#include <algorithm>

namespace ombrix::gui {

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> languages;
  for (const std::string& name : locale_names) {
    // language[_territory][.codeset][@modifier]
    std::string language = name.substr(0, name.find_first_of(".@"));
    // Tested after the cut, so "C.UTF-8" is caught as "C" and ".UTF-8" as empty.
    if (language.empty() || language == "C" || language == "POSIX") continue;
    if (std::find(languages.begin(), languages.end(), language) != languages.end()) continue;
    languages.push_back(std::move(language));
    if (languages.size() == kMaxSpellingLanguages) break;
  }
  return languages;
}

}  // namespace ombrix::gui
