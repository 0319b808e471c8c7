#pragma once
// Spell checking in the pages' text fields, in the languages of the user's
// locale (see spelling.h) that have a dictionary installed; WebKit then
// offers suggestions in the context menu. GUI thread only.

#include <string>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;

namespace ombrix::gui {

// Turns spell checking on for every page, when a dictionary is there for at
// least one of the locale's languages, and returns those languages; with
// none it stays off. Loading a dictionary takes a moment, so this is better
// called once the window shows its page than before.
std::vector<std::string> check_spelling_in_locale_languages(WebKitWebContext* context);

}  // namespace ombrix::gui
