/*
 * With no page shown, only a user gesture passes; otherwise the page's origin must match the
 * service's.
 */
#include "window/open_outside.h"

namespace ombrix::window {

bool may_open_outside(bool user_gesture, const std::optional<url::Url>& current_page,
                      const url::Url& service_origin) {
  if (user_gesture) return true;
  return current_page && current_page->origin().same_origin(service_origin.origin());
}

}  // namespace ombrix::window
