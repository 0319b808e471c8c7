#include "gui/spelling_gtk.h"

#include <webkit2/webkit2.h>

#include "gui/spelling.h"

namespace ombrix::gui {

std::vector<std::string> check_spelling_in_locale_languages(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  const std::vector<std::string> wanted = spelling_languages(names);
  // The C locale names no language: the spell checker is never loaded.
  if (wanted.empty()) return {};
  std::vector<const gchar*> list;
  for (const std::string& language : wanted) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  // WebKit keeps the languages whose dictionary it could load.
  std::vector<std::string> loaded;
  if (const gchar* const* found = webkit_web_context_get_spell_checking_languages(context)) {
    for (; *found != nullptr; ++found) loaded.emplace_back(*found);
  }
  webkit_web_context_set_spell_checking_enabled(context, loaded.empty() ? FALSE : TRUE);
  return loaded;
}

}  // namespace ombrix::gui
