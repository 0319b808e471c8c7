/*
 * Serves the web pages and the health check that the desktop program loads, with switches for
 * tests to steer them. Each page is built by one helper, which adds the script that posts the
 * page's view of itself back to the service. The health check can be held: its request waits on a
 * condition variable until a test lifts the hold or the service shuts down. The routes run on the
 * server's threads while tests call the setters from theirs, so the switches they share are read
 * and written under one mutex.
 */
#include "app_area.h"

#include <httplib.h>

#include <string>

#include "demo_page.h"
#include "product/service_api.h"

namespace devservice {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// Shared by every web-app page: shows the injected desktop object and reports
// what the page sees. Assignments are tried first, in sloppy mode, so the
// report tells whether the object resisted them.
constexpr const char* kReportScript = R"JS(
<script>
(() => {
  const read = () => {
    const d = window.__OMBRIX_DESKTOP__;
    return d === undefined ? null : JSON.stringify(d);
  };
  const before = read();
  const descriptor = Object.getOwnPropertyDescriptor(window, '__OMBRIX_DESKTOP__') || null;
  try { window.__OMBRIX_DESKTOP__ = { agents: false }; } catch (e) {}
  try { window.__OMBRIX_DESKTOP__.origin = 'https://elsewhere.example'; } catch (e) {}
  try { window.__OMBRIX_DESKTOP__.agentDevice = '1'; } catch (e) {}
  try { delete window.__OMBRIX_DESKTOP__; } catch (e) {}
  const after = read();
  document.getElementById('desktop').textContent = before === null ? 'no desktop object' : before;
  window.report = (kind, extra) => fetch('/test/report', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(Object.assign({
      kind,
      href: location.href,
      historyLength: history.length,
      desktop: before,
      desktopAfterAssignments: after,
      frozen: before === null ? null : Object.isFrozen(window.__OMBRIX_DESKTOP__),
      writable: descriptor && descriptor.writable,
      enumerable: descriptor && descriptor.enumerable,
      configurable: descriptor && descriptor.configurable,
    }, extra || {})),
    keepalive: true,
  });
  report('load');
})();
</script>
)JS";

// Title and body are inserted as they stand, so callers pass finished HTML. The script comes last
// because it fills the element with the id "desktop" as soon as it runs. Inline scripts in the
// body therefore run before report() exists and may call it only from later events, as the select
// and edit pages do.
std::string app_page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         " · ombrix</title></head><body><h1>" + title + "</h1>" + body +
         "<p>Desktop: <code id=\"desktop\"></code></p>" + kReportScript + "</body></html>";
}

// A page with text that selects itself, and reports what a copy command copied,
// so a test can tell that Ctrl+C reached the web content.
constexpr const char* kSelectBody = R"HTML(
<p id="text">Selectable words for the clipboard</p>
<script>
document.addEventListener('copy', () => {
  report('copy', { copied: String(window.getSelection()) });
});
addEventListener('load', () => {
  window.getSelection().selectAllChildren(document.getElementById('text'));
});
</script>
)HTML";

// A text field that has the focus and reports its value and selection after
// every edit and clipboard event.
constexpr const char* kEditBody = R"HTML(
<textarea id="field" rows="3" cols="40"></textarea>
<script>
const field = document.getElementById('field');
const state = (kind, extra) => report(kind, Object.assign({
  value: field.value,
  selected: field.value.substring(field.selectionStart, field.selectionEnd),
}, extra || {}));
field.addEventListener('input', (event) => state('input', { inputType: event.inputType }));
for (const kind of ['cut', 'copy', 'paste']) {
  document.addEventListener(kind, () => setTimeout(() => state(kind), 0));
}
addEventListener('load', () => field.focus());
</script>
)HTML";

}  // namespace

void AppArea::add_routes(httplib::Server& server) {
  server.Get(std::string(ombrix::product::kHealthPath), [this](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mu_);
    // Counted before the wait, so a test can see that a request has arrived while it is still
    // held.
    ++health_received_;
    // The wait gives up the mutex, so the setters and the counter keep working during a hold. Once
    // shut_down_ is set it stays set, and a later hold no longer blocks anything.
    released_.wait(lock, [this] { return !hold_health_ || shut_down_; });
    // Read after the wait: a request held while the status is changed to 503 answers 503 with "ok"
    // false once released. The body turns false from 400 upwards.
    res.status = health_status_;
    res.set_header("Cache-Control", "no-store");
    res.set_content("{\"ok\":" + std::string(health_status_ < 400 ? "true" : "false") + "}",
                    "application/json");
  });

  // The pattern must match the whole path: /app, /account and anything below them with a slash,
  // but not /apple.
  server.Get(R"(/(app|account)(/.*)?)", [this](const httplib::Request& req, httplib::Response& res) {
    // The redirect covers the app's own path alone, so /account and deeper paths still serve a
    // page while it is set. The lock ends with this block, before any page is built.
    if (req.path == ombrix::product::kAppPath) {
      std::lock_guard lock(mu_);
      if (!app_redirect_.empty()) {
        res.set_redirect(app_redirect_);
        return;
      }
    }
    const bool account = req.path.starts_with("/account");
    std::string body = account ? "<p>Your account.</p>" : "<p>Your ombrix work.</p>";
    body += "<nav><a href=\"/app\">App</a> · <a href=\"/account\">Account</a></nav>";
    if (req.path == ombrix::product::kAppPath) body += demo_panel();
    res.set_content(app_page(account ? "Account" : "ombrix", body), kHtml);
  });

  server.Get("/test/select", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(app_page("Select", kSelectBody), kHtml);
  });

  server.Get("/test/edit", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(app_page("Edit", kEditBody), kHtml);
  });

  // Answers without a body and keeps nothing here; tests find the posted JSON in the service's
  // request record.
  server.Post("/test/report", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
}

std::string AppArea::page(const std::string& title, const std::string& body) { return app_page(title, body); }

void AppArea::shutdown() {
  {
    std::lock_guard lock(mu_);
    shut_down_ = true;
  }
  // Notified after the flag is set under the mutex, so no waiter can miss it, and after the mutex
  // is free, so the woken threads can take it.
  released_.notify_all();
}

// Wakes nobody, since the wait does not depend on the status.
void AppArea::set_health_status(int status) {
  std::lock_guard lock(mu_);
  health_status_ = status;
}

void AppArea::hold_health(bool hold) {
  {
    std::lock_guard lock(mu_);
    hold_health_ = hold;
  }
  // Also sent when a hold begins, which is harmless: a woken request checks the condition again
  // and goes back to waiting.
  released_.notify_all();
}

int AppArea::health_requests_received() {
  std::lock_guard lock(mu_);
  return health_received_;
}

void AppArea::redirect_app(std::string path) {
  std::lock_guard lock(mu_);
  app_redirect_ = std::move(path);
}

}  // namespace devservice
