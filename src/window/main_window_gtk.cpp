#include "window/main_window_gtk.h"

#include <webkit2/webkit2.h>

#include "gui/application.h"
#include "gui/color_scheme_gtk.h"
#include "gui/spelling_gtk.h"
#include "platform/base_dirs.h"
#include "product/identity.h"
#include "product/trace.h"
#include "window/context_menu_gtk.h"
#include "window/crash_recovery_gtk.h"
#include "window/downloads_gtk.h"
#include "window/error_page_gtk.h"
#include "window/file_handover_gtk.h"
#include "window/injected_script.h"
#include "window/navigation_gtk.h"
#include "window/permissions_gtk.h"
#include "window/print_gate_gtk.h"
#include "window/splash_page.h"
#include "window/startup_trace_gtk.h"
#include "window/startup_work_gtk.h"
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

// Loads the dictionaries of the locale's languages, when it has any.
void check_spelling(WebKitWebContext* web_context) {
  const std::vector<std::string> languages = gui::check_spelling_in_locale_languages(web_context);
  std::string checked;
  for (const std::string& language : languages) checked += " " + language;
  product::trace(languages.empty() ? "spelling: not checked, no dictionary for the locale's languages"
                                   : "spelling: checked in" + checked);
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
  // Before the first page, whose web process takes the kept answers along.
  std::optional<std::filesystem::path> choices_file;
  if (auto dir = platform::config_dir(platform::process_base_dirs(), product::kAppId)) {
    choices_file = *dir / "notification-permissions.json";
  }
  auto permissions = start_permission_policy(context, std::move(choices_file));
  config.prepare_context = [permissions](WebKitWebContext* web_context) {
    give_permissions_to_context(permissions, web_context);
  };
  if (product::trace_enabled()) config.on_progress = [](std::string_view step) { product::trace_startup(step); };
  gui::follow_desktop_color_scheme();
  auto created = app.create_window(std::move(config), activation);
  // Attached before the loop runs again, so the first request of the page
  // already meets them.
  if (auto* window = std::get_if<gui::WebWindow*>(&created)) {
    attach_print_gate(**window, context);
    std::shared_ptr<WindowContext> handover_context = context;
    attach_navigation_policy(**window, std::move(context), std::move(agents));
    attach_new_window_handler(**window);
    attach_download_handler(**window);
    attach_crash_recovery(**window);
    attach_context_menu(**window);
    attach_error_page(**window, std::string(embedded("splash.css")));
    attach_permission_policy(app, **window, std::move(permissions));
    trace_window_startup(**window);
    // Bars stack in the order they are attached: the notice goes below the
    // permission question.
    attach_file_handover(**window, std::move(handover_context));
    // Each window has a web context of its own (a window reopened after the
    // program kept taking jobs with none), so each loads the dictionaries.
    // The timer may fire after the window has gone: the context is held.
    std::shared_ptr<WebKitWebContext> web_context(
        WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_view_get_context((*window)->web_view()))), g_object_unref);
    after_web_app_loaded(**window, [web_context] { check_spelling(web_context.get()); });
  }
  return created;
}

gui::LocalPages splash_pages(const url::Url& origin) {
  gui::LocalPages pages;
  pages.scheme = std::string(product::kLocalScheme);
  pages.html_policy = splash_policy(origin);
  pages.files = {
      // In the language of the program's texts, which is fixed at start.
      {"/index.html", splash_page(embedded("index.html")), "text/html; charset=utf-8"},
      {"/splash.js", std::string(embedded("splash.js")), "text/javascript; charset=utf-8"},
      {"/splash.css", std::string(embedded("splash.css")), "text/css; charset=utf-8"},
  };
  if (product::trace_enabled()) {
    pages.on_request = [](std::string_view path) { product::trace_startup("local page requested: " + std::string(path)); };
  }
  return pages;
}

}  // namespace ombrix::window
