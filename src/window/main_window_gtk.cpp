#include "window/main_window_gtk.h"

#include "gui/application.h"
#include "product/identity.h"
#include "window/crash_recovery_gtk.h"
#include "window/downloads_gtk.h"
#include "window/injected_script.h"
#include "window/navigation_gtk.h"
#include "window/new_window_gtk.h"
#include "window/web_files.h"

namespace ombrix::window {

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

// The policy for a service at `origin`. WebKit's policy parser takes no IPv6
// literal as a host: "http://[::1]:*" is dropped as an invalid source, and the
// health check of a service on the IPv6 loopback would be refused. For that
// origin alone the policy allows the http scheme, as it allows https.
std::string splash_policy(const url::Url& origin) {
  std::string policy(kSplashPolicy);
  if (origin.scheme() == "http" && origin.hostname() == "[::1]") policy += " http:";
  return policy;
}

std::string_view embedded(std::string_view name) {
  for (const auto& file : embedded_files()) {
    if (file.name == name) return file.bytes;
  }
  return {};
}

// Records the page whose document the view committed to; a load the navigation
// policy refused never commits, so it leaves the current page as it was.
void record_page_load(WindowContext& context, std::string_view uri, gui::PageLoad event) {
  if (event != gui::PageLoad::started) return;
  auto parsed = url::Url::parse(uri);
  if (auto* page = url::as_url(parsed)) context.set_current_page(*page);
}

}  // namespace

std::variant<gui::WebWindow*, std::string> create_main_window(gui::Application& app,
                                                              std::shared_ptr<WindowContext> context,
                                                              std::shared_ptr<host::AgentLink> agents,
                                                              const gui::Activation& activation) {
  gui::WebWindowConfig config;
  config.label = std::string(kMainWindowLabel);
  config.title = std::string(product::kProductName);
  config.width = kWidth;
  config.height = kHeight;
  config.min_width = kMinWidth;
  config.min_height = kMinHeight;
  config.icon_png = embedded("icon.png");
  config.url = std::string(product::kLocalPagesBase) + "index.html";
  // Computed once a window: a pairing made later shows in the next window.
  config.init_script = window_script(context->origin(), agents->paired_device());
  config.on_page_load = [context](gui::WebWindow&, std::string_view uri, gui::PageLoad event) {
    record_page_load(*context, uri, event);
  };
  auto created = app.create_window(std::move(config), activation);
  // Attached before the loop runs again, so the first request of the page
  // already meets them.
  if (auto* window = std::get_if<gui::WebWindow*>(&created)) {
    attach_navigation_policy(**window, std::move(context), std::move(agents));
    attach_new_window_handler(**window);
    attach_download_handler(**window);
    attach_crash_recovery(**window);
  }
  return created;
}

gui::LocalPages splash_pages(const url::Url& origin) {
  gui::LocalPages pages;
  pages.scheme = std::string(product::kLocalScheme);
  pages.html_policy = splash_policy(origin);
  pages.files = {
      {"/index.html", embedded("index.html"), "text/html; charset=utf-8"},
      {"/splash.js", embedded("splash.js"), "text/javascript; charset=utf-8"},
      {"/splash.css", embedded("splash.css"), "text/css; charset=utf-8"},
  };
  return pages;
}

}  // namespace ombrix::window
