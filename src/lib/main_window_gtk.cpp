#include "lib/main_window.h"

#include "desktop/app.h"
#include "desktop/embedded_files.h"
#include "lib/injected_script.h"
#include "lib/shell.h"
#include "lib/window_handlers.h"
#include "platform/app_constants.h"
#include "worker/agents.h"

namespace ombrix::lib {

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 820;
constexpr int kMinWidth = 880;
constexpr int kMinHeight = 600;

// The user script that the view injects is not an inline script of the page,
// so the policy needs no hash for it.
constexpr std::string_view kSplashPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src https: http://localhost:* http://127.0.0.1:*";

std::string_view embedded(std::string_view name) {
  for (const auto& file : desktop::embedded_files()) {
    if (file.name == name) return file.bytes;
  }
  return {};
}

// Records the page whose document the view committed to; a load the navigation
// policy refused never commits, so it leaves the current page as it was.
void record_page_load(Shell& shell, std::string_view uri, desktop::PageLoad event) {
  if (event != desktop::PageLoad::started) return;
  auto parsed = url::Url::parse(uri);
  if (auto* page = url::as_url(parsed)) shell.set_current_page(*page);
}

}  // namespace

std::variant<desktop::Window*, std::string> create_main_window(desktop::App& app) {
  auto shell = app.state<Shell>();
  auto agents = app.state<worker::Agents>();
  if (!shell || !agents) return std::string("the application state is not registered");

  desktop::WindowConfig config;
  config.label = std::string(kMainWindowLabel);
  config.title = std::string(kProductName);
  config.width = kWidth;
  config.height = kHeight;
  config.min_width = kMinWidth;
  config.min_height = kMinHeight;
  config.icon_png = embedded("icon.png");
  config.url = std::string(kLocalPagesBase) + "index.html";
  // Computed once: a pairing made later shows only after a restart.
  config.init_script = injected_script(shell->origin(), agents->paired_device());
  config.on_page_load = [shell](desktop::Window&, std::string_view uri, desktop::PageLoad event) {
    record_page_load(*shell, uri, event);
  };
  auto created = app.create_window(std::move(config));
  // Attached before the loop runs again, so the first request of the page
  // already meets them.
  if (auto* window = std::get_if<desktop::Window*>(&created)) {
    attach_navigation_policy(app, **window);
    attach_new_window_handler(**window);
    attach_download_handler(**window);
    attach_crash_recovery(**window);
  }
  return created;
}

desktop::LocalPages splash_pages() {
  desktop::LocalPages pages;
  pages.scheme = std::string(kLocalScheme);
  pages.html_policy = std::string(kSplashPolicy);
  pages.files = {
      {"/index.html", embedded("index.html"), "text/html; charset=utf-8"},
      {"/splash.js", embedded("splash.js"), "text/javascript; charset=utf-8"},
      {"/splash.css", embedded("splash.css"), "text/css; charset=utf-8"},
  };
  return pages;
}

}  // namespace ombrix::lib
