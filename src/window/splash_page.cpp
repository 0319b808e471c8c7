#include "window/splash_page.h"

#include "platform/translation.h"
#include "window/html_text.h"

namespace ombrix::window {

std::string page_language() {
  // TRANSLATORS: the language code of this translation ("de", "pt-BR"): the
  // program's own pages name it as the language of their text.
  return _("en");
}

std::string splash_page(std::string_view html) {
  return platform::fill(
      html, {
                {"lang", html_text(page_language())},
                {"connecting", html_text(_("Connecting…"))},
                {"not_answering", html_text(_("ombrix isn't answering right now. Check your connection, or try "
                                              "again in a minute."))},
                {"offline", html_text(_("You're offline. ombrix will connect when you're back online."))},
                {"outside_app", html_text(_("This page only runs inside the ombrix desktop app."))},
                {"try_again", html_text(_("Try again"))},
            });
}

}  // namespace ombrix::window
