/*
 * Feeds a PrintGate from a web view's GTK and WebKit signals. Key and button presses stamp the
 * time of the last input; the print signal reads that stamp, compares the page's origin with the
 * context's, and runs the dialog inside the handler when the gate admits it. One heap object per
 * attach_print_gate() call holds this state for all three handlers.
 */
#include "window/print_gate_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gobject_ptr.h"
#include "product/trace.h"
#include "window/print_gate.h"

namespace ombrix::window {

namespace {

struct Printing {
  std::shared_ptr<WindowContext> context;
  PrintGate gate;
  std::optional<PrintGate::Clock::time_point> last_input;

  static gboolean input(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Printing*>(data)->last_input = PrintGate::Clock::now();
    return FALSE;  // the page gets it as before
  }

  // The page's print(): the dialog, run here while the gate admits it;
  // otherwise nothing (WebKit's own handler is not reached either).
  static gboolean print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data) {
    auto* self = static_cast<Printing*>(data);
    // With no current page the call counts as another site's, so it needs recent input.
    const std::optional<url::Url> page = self->context->current_page();
    const bool service_page = page && page->origin().same_origin(self->context->origin().origin());
    if (!self->gate.admit(service_page, self->last_input, PrintGate::Clock::now())) {
      product::trace("print: the page's print() refused");
      return TRUE;
    }
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    platform::GObjectPtr<WebKitPrintOperation> held(WEBKIT_PRINT_OPERATION(g_object_ref(operation)));
    // Returns only once the dialog is answered; a print() handled meanwhile is refused, because
    // the gate still counts this one as open.
    const WebKitPrintOperationResponse response =
        webkit_print_operation_run_dialog(held.get(), GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
    // Only a cancel starts the pause; after any other response the gate is simply free again.
    self->gate.closed(response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL, PrintGate::Clock::now());
    return TRUE;
  }
};

}  // namespace

void attach_print_gate(gui::WebWindow& window, std::shared_ptr<WindowContext> context) {
  auto* printing = new Printing{std::move(context), {}, std::nullopt};
  WebKitWebView* view = window.web_view();
  g_signal_connect(view, "key-press-event", G_CALLBACK(Printing::input), printing);
  g_signal_connect(view, "button-press-event", G_CALLBACK(Printing::input), printing);
  g_signal_connect(view, "print", G_CALLBACK(Printing::print), printing);
  // Freed with the view.
  g_object_set_data_full(G_OBJECT(view), "ombrix-print-gate", printing,
                         +[](gpointer data) { delete static_cast<Printing*>(data); });
}

}  // namespace ombrix::window
