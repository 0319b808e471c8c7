/*
 * Hands the URL to the desktop opener; the failure callback keeps its own copy, as `request` may
 * be gone.
 */
#include "window/open_outside_gtk.h"

#include "gui/opener.h"
#include "product/diagnostic.h"

namespace ombrix::window {

void open_outside(const OpenOutside& request) {
  gui::open_uri(request.url, [url = request.url](std::string_view reason) {
    product::write_diagnostic(product::Diagnostic{open_outside_failure(url, reason)});
  });
}

}  // namespace ombrix::window
