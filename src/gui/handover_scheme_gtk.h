#pragma once
// The URL scheme that serves handed files (file_handover.h) to the page that
// was handed them. GUI thread only.

#include <memory>
#include <string>

#include "gui/file_handover.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace ombrix::gui {

// Registers `scheme` on `context` (which must not have it yet): each address
// answers once, to a request whose Origin is the one its file was handed to,
// with that origin alone allowed to read the answer (CORS). The context holds
// the table as long as it lives.
void register_handover_scheme(WebKitWebContext* context, const std::string& scheme,
                              std::shared_ptr<HandoverTable> table);

}  // namespace ombrix::gui
