#pragma once
// Which languages to check spelling in: those of the user's locale.

#include <string>
#include <vector>

namespace ombrix::gui {

// More languages than this are not looked for: each costs a dictionary.
inline constexpr std::size_t kMaxSpellingLanguages = 8;

// The dictionary names ("en_US", "en") of `locale_names`, the locale names
// the user's environment gives in order of preference ("en_US.UTF-8",
// "en_US", "en.UTF-8", "en", "C"): codeset and modifier dropped, the C and
// POSIX locales left out, each name once, at most kMaxSpellingLanguages.
[[nodiscard]] std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

}  // namespace ombrix::gui
