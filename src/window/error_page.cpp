#include "window/error_page.h"

#include "platform/translation.h"
#include "window/html_text.h"
#include "window/splash_page.h"

namespace ombrix::window {

std::string error_page(std::string_view style, std::string_view reason, bool offline) {
  // A style element cannot be ended by the stylesheet, which is ours; the
  // texts are escaped, since the reason may quote what a server sent. The
  // status line is a live region, as on the splash page.
  std::string page = "<!doctype html><html lang=\"" + html_text(page_language()) +
                     "\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>ombrix</title>"
                     "<style>";
  page += style;
  page += "</style></head><body><main><p class=\"wordmark\">ombrix</p>"
          "<p id=\"status\" role=\"status\" aria-live=\"polite\">";
  page += html_text(platform::fill(_("This page couldn't be loaded: {reason}"), {{"reason", reason}}));
  // In the status line, so that a screen reader says it with the reason.
  if (offline) {
    page += "<br>";
    page += html_text(_("There is no network. The page loads again by itself once the network is back."));
  }
  page += "</p><button id=\"retry\" type=\"button\" onclick=\"location.reload()\">" + html_text(_("Try again")) +
          "</button></main></body></html>";
  return page;
}

}  // namespace ombrix::window
