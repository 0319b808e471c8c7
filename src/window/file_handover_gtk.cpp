/*
 * Joins the window's origin rule to the gui layer's file handover through a callback.
 */
#include "window/file_handover_gtk.h"

#include "gui/file_handover_gtk.h"
#include "window/file_handover.h"

namespace ombrix::window {

void attach_file_handover(gui::WebWindow& window, std::shared_ptr<WindowContext> context) {
  gui::FileHandoverConfig config;
  config.scheme = std::string(kHandoverScheme);
  // The callback shares ownership of the context and asks for its origin at each call.
  config.origin_for_page = [context = std::move(context)](std::string_view uri) {
    return handover_origin(uri, context->origin());
  };
  gui::attach_file_handover(window, std::move(config));
}

}  // namespace ombrix::window
