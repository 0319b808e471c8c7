// The main window's answer to losing its web process. WebKit leaves the view
// blank when the process that renders it crashes or is stopped for using too
// much memory; the recovery decides whether to load the page again.

#include "window/crash_recovery_gtk.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "gui/web_window.h"
#include "product/diagnostic.h"
#include "product/trace.h"
#include "window/callback_guard.h"
#include "window/crash_recovery.h"

namespace ombrix::window {

namespace {

void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  // An end that we asked for through the API is not a failure of the page.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& recovery = *static_cast<CrashRecovery*>(data);
  guard_callback("recovering the page", [&] {
    if (recovery.web_process_ended(std::chrono::steady_clock::now()) == CrashResponse::reload) {
      product::trace("page: its web process ended, reloading");
      webkit_web_view_reload(view);
    } else {
      product::trace("page: its web process ended again, not reloading");
      product::write_diagnostic(product::Diagnostic{std::string(kPageKeepsCrashing)});
    }
  });
}

void free_recovery(gpointer data, GClosure*) { delete static_cast<CrashRecovery*>(data); }

}  // namespace

void attach_crash_recovery(gui::WebWindow& window) {
  g_signal_connect_data(window.web_view(), "web-process-terminated", G_CALLBACK(web_process_terminated),
                        new CrashRecovery(), free_recovery, GConnectFlags{});
}

}  // namespace ombrix::window
