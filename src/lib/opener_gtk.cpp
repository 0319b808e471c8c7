/*
 * Asks the desktop to open a URL and writes a diagnostic line if that fails.
 */
#include "lib/opener.h"

#include "desktop/opener.h"
#include "lib/diagnostic_line.h"

namespace ombrix::lib {

void open_outside(const OpenOutside& request) {
  // The callback holds its own copy of the URL, so it does not depend on the lifetime of request.
  desktop::open_uri(request.url, [url = request.url](std::string_view reason) {
    write_diagnostic(Diagnostic{open_outside_failure(url, reason)});
  });
}

}  // namespace ombrix::lib
