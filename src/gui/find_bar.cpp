#include "gui/find_bar.h"

#include "platform/translation.h"

namespace ombrix::gui {

std::string find_status(unsigned matches) {
  if (matches == 0) return _("No matches");
  // The count is a gap of a sentence that ngettext picks in the plural form
  // the language wants for it.
  if (matches > kMaxFindMatches) {
    return platform::fill(ngettext("More than {count} match", "More than {count} matches", kMaxFindMatches),
                          {{"count", std::to_string(kMaxFindMatches)}});
  }
  return platform::fill(ngettext("{count} match", "{count} matches", matches), {{"count", std::to_string(matches)}});
}

}  // namespace ombrix::gui
