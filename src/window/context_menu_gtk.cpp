#include "window/context_menu_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "gui/web_window.h"
#include "platform/translation.h"
#include "window/callback_guard.h"
#include "window/context_menu.h"
#include "window/new_window.h"
#include "window/open_outside_gtk.h"

namespace ombrix::window {

namespace {

// The two entries of our own, each a GAction that takes the link as its
// target; they live as long as the view.
struct LinkActions {
  GSimpleAction* open_in_browser = nullptr;
  GSimpleAction* copy_address = nullptr;
  // The window's Paste, in place of WebKit's, so that pasted files reach the
  // page from the context menu too.
  GSimpleAction* paste = nullptr;
  bool devtools = false;

  ~LinkActions() {
    g_object_unref(open_in_browser);
    g_object_unref(copy_address);
    g_object_unref(paste);
  }
};

ContextEntry entry_of(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return ContextEntry::open_in_new_window;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return ContextEntry::copy_link_location;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return ContextEntry::inspect_element;
    default: return ContextEntry::other;
  }
}

// The browser's handoff for `link`, when it is a link the browser takes.
std::optional<OpenOutside> for_browser(const char* link) {
  const url::ParseResult parsed = url::Url::parse(link != nullptr ? link : "");
  const url::Url* target = url::as_url(parsed);
  if (target == nullptr) return std::nullopt;
  return handle_new_window(*target);
}

WebKitContextMenuItem* link_item(GSimpleAction* action, const char* label, const std::string& link) {
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action), label, g_variant_new_string(link.c_str()));
}

// Drops what does not fit and puts our entries where WebKit's were:
// "Open Link in Browser" in place of "Open Link in New Window", "Copy Link
// Address" in place of WebKit's "Copy Link Location", the window's Paste in
// place of WebKit's.
void fit_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit, const LinkActions& actions) {
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  const std::optional<OpenOutside> browser = link != nullptr ? for_browser(link) : std::nullopt;
  bool browser_offered = false;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  guint index = 0;  // of the item looked at, in the menu as changed so far
  for (GList* node = items; node != nullptr; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    const ContextEntry entry = entry_of(action);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_PASTE) {
      webkit_context_menu_insert(
          menu, webkit_context_menu_item_new_from_gaction(G_ACTION(actions.paste), _("_Paste"), nullptr),
          static_cast<gint>(index++));
      webkit_context_menu_remove(menu, item);
      continue;
    }
    if (keeps_context_entry(entry, actions.devtools)) {
      ++index;
      continue;
    }
    if (action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW && browser && !browser_offered) {
      webkit_context_menu_insert(menu, link_item(actions.open_in_browser, _("Open Link in _Browser"), browser->url),
                                 static_cast<gint>(index++));
      browser_offered = true;
    } else if (entry == ContextEntry::copy_link_location && link != nullptr) {
      webkit_context_menu_insert(menu, link_item(actions.copy_address, _("Copy Link _Address"), link),
                                 static_cast<gint>(index++));
    }
    webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  if (browser && !browser_offered) {
    webkit_context_menu_prepend(menu, link_item(actions.open_in_browser, _("Open Link in _Browser"), browser->url));
  }
}

gboolean context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer data) {
  guard_callback("the context menu", [&] { fit_menu(menu, hit, *static_cast<LinkActions*>(data)); });
  return FALSE;  // WebKit shows the menu as it now is
}

void open_in_browser(GSimpleAction*, GVariant* link, gpointer) {
  guard_callback("opening a link in the browser", [&] { open_outside(OpenOutside{g_variant_get_string(link, nullptr)}); });
}

void copy_address(GSimpleAction*, GVariant* link, gpointer) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), g_variant_get_string(link, nullptr), -1);
}

void free_actions(gpointer data, GClosure*) { delete static_cast<LinkActions*>(data); }

}  // namespace

void attach_context_menu(gui::WebWindow& window) {
  const char* variable = std::getenv("OMBRIX_DEVTOOLS");
  auto* actions = new LinkActions();
  actions->devtools = devtools_wanted(variable != nullptr ? std::optional<std::string_view>(variable) : std::nullopt);
  actions->open_in_browser = g_simple_action_new("open-link-in-browser", G_VARIANT_TYPE_STRING);
  actions->copy_address = g_simple_action_new("copy-link-address", G_VARIANT_TYPE_STRING);
  g_signal_connect(actions->open_in_browser, "activate", G_CALLBACK(open_in_browser), nullptr);
  g_signal_connect(actions->copy_address, "activate", G_CALLBACK(copy_address), nullptr);
  actions->paste = g_simple_action_new("paste", nullptr);
  // The window outlives its view, which holds the actions.
  g_signal_connect(actions->paste, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer window) {
                     static_cast<gui::WebWindow*>(window)->edit(WEBKIT_EDITING_COMMAND_PASTE);
                   }),
                   &window);
  // The inspector is WebKit's developer extras: off, it neither offers
  // "Inspect Element" nor opens.
  if (actions->devtools) webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(window.web_view()), TRUE);
  g_signal_connect_data(window.web_view(), "context-menu", G_CALLBACK(context_menu), actions, free_actions,
                        GConnectFlags{});
}

}  // namespace ombrix::window
