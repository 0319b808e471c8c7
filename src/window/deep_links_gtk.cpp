#include "window/deep_links_gtk.h"

#include <chrono>

#include "gui/application.h"
#include "window/deep_links.h"
#include "window/main_window_gtk.h"
#include "window/scheme_registration_gtk.h"
#include "window/startup_work_gtk.h"
#include "window/window_context.h"

namespace ombrix::window {

namespace {

// Handles `links` on the GUI thread, where the main window's existence cannot
// change between the check and handle_links (an auth link takes the pending
// sign-in, so it must not be handled for a window that is gone).
void deliver(gui::Application& app, const std::shared_ptr<WindowContext>& context, std::vector<url::Url> links) {
  if (links.empty()) return;
  app.invoke([&app, context, links = std::move(links)] {
    gui::WebWindow* window = app.window(kMainWindowLabel);
    if (window == nullptr) return;
    for (const url::Url& target : handle_links(links, *context, std::chrono::steady_clock::now())) {
      window->navigate(target.href());
    }
  });
}

}  // namespace

void take_later_launch_link(gui::Application& app, const std::vector<std::string>& argv) {
  if (auto link = launch_link(argv)) {
    if (gui::DeepLinkEvents* links = app.deep_links()) links->take(link->href());
  }
}

void start_deep_links(gui::Application& app, std::shared_ptr<WindowContext> context,
                      const std::filesystem::path& launcher) {
  // Once the web app shows: the registration's tools would compete with
  // WebKit's processes for the machine while the first pages load.
  if (gui::WebWindow* window = app.window(kMainWindowLabel)) {
    after_web_app_loaded(*window, [launcher] { register_scheme_in_background(launcher); });
  } else {
    register_scheme_in_background(launcher);
  }
  gui::DeepLinkEvents* links = app.deep_links();
  if (links == nullptr) return;
  // The app owns the facility, so the subscription cannot outlive `app`.
  links->subscribe(
      [&app, context](std::string_view payload) { deliver(app, context, links_from_payload(payload)); });
  if (auto launch = links->current()) {
    auto parsed = url::Url::parse(*launch);
    if (const url::Url* link = url::as_url(parsed)) deliver(app, context, {*link});
  }
}

}  // namespace ombrix::window
