#pragma once
// The main window's permission requests (see permissions.h) on WebKit's
// permission-request and query-permission-state signals: the info bar that
// asks about notifications and reading the clipboard, the kept answers, and notifications that bring
// the window to the front when chosen. GUI thread only.

#include <filesystem>
#include <memory>
#include <optional>

#include "window/window_context.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace ombrix::gui {
class Application;
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

class PermissionPolicy;

// Reads the kept notification answers from `choices_file` (none without a
// file).
[[nodiscard]] std::shared_ptr<PermissionPolicy> start_permission_policy(
    std::shared_ptr<WindowContext> context, std::optional<std::filesystem::path> choices_file);

// Gives the kept answers to `web_context` for every web process it starts;
// before the window loads its first page (WebWindowConfig::prepare_context).
void give_permissions_to_context(const std::shared_ptr<PermissionPolicy>& policy, WebKitWebContext* web_context);

// Answers the requests of `window`'s pages by `policy`; a notification the
// person chooses brings the main window of `app` to the front.
void attach_permission_policy(gui::Application& app, gui::WebWindow& window, std::shared_ptr<PermissionPolicy> policy);

}  // namespace ombrix::window
