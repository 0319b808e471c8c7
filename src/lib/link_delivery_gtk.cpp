#include "lib/link_delivery.h"

#include <chrono>

#include "desktop/app.h"
#include "lib/links.h"
#include "lib/main_window.h"
#include "lib/register_scheme.h"
#include "lib/shell.h"

namespace ombrix::lib {

namespace {

// Handles `links` on the GUI thread, where the main window's existence cannot
// change between the check and handle_links (an auth link takes the pending
// sign-in, so it must not be handled for a window that is gone).
void deliver(desktop::App& app, std::vector<url::Url> links) {
  if (links.empty()) return;
  app.invoke([&app, links = std::move(links)] {
    auto shell = app.state<Shell>();
    desktop::Window* window = app.window(kMainWindowLabel);
    if (!shell || window == nullptr) return;
    for (const url::Url& target : handle_links(links, *shell, std::chrono::steady_clock::now())) {
      window->navigate(target.href());
    }
  });
}

}  // namespace

void second_launch(desktop::App& app, std::vector<std::string> argv, std::string) {
  if (auto link = launch_link(argv)) {
    if (desktop::DeepLinks* links = app.deep_links()) links->take(link->href());
  }
  app.invoke([&app] {
    if (desktop::Window* window = app.window(kMainWindowLabel)) window->present();
  });
}

void start_deep_links(desktop::App& app) {
  register_scheme_in_background();
  desktop::DeepLinks* links = app.deep_links();
  if (links == nullptr) return;
  // The app owns the facility, so the subscription cannot outlive `app`.
  links->subscribe([&app](std::string_view payload) { deliver(app, links_from_payload(payload)); });
  if (auto launch = links->current()) {
    auto parsed = url::Url::parse(*launch);
    if (const url::Url* link = url::as_url(parsed)) deliver(app, {*link});
  }
}

}  // namespace ombrix::lib
