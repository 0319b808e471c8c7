/*
 * Answers WebKit's permission requests and queries for the main window. One PermissionPolicy is
 * shared by the web context and the view: it loads the stored answers, hands those about
 * notifications to WebKit, and puts open questions to the person in an info bar. A request is
 * allowed, refused or queued; it leaves the queue when the person answers or puts the question
 * away, or when another page is committed. The policy's bar is built before the view's signals are
 * connected, because handling a request reads the bar.
 */
#include "window/permissions_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "gui/application.h"
#include "platform/gobject_ptr.h"
#include "platform/translation.h"
#include "gui/web_window.h"
#include "product/diagnostic.h"
#include "product/identity.h"
#include "product/trace.h"
#include "window/callback_guard.h"
#include "window/main_window_gtk.h"
#include "window/permissions.h"

namespace ombrix::window {

namespace {

// GTK's own response ids are negative, so positive ones can't be taken for them.
constexpr int kAllowResponse = 1;
constexpr int kBlockResponse = 2;

// What the trace calls a refused request.
std::string request_name(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Screen capture is tested first and returns at once, so it is never traced as a camera or
    // microphone.
    if (webkit_user_media_permission_is_for_display_device(media)) return "screen";
    std::string devices;
    if (webkit_user_media_permission_is_for_video_device(media)) devices = "camera";
    if (webkit_user_media_permission_is_for_audio_device(media)) devices += devices.empty() ? "microphone" : " and microphone";
    return devices.empty() ? "media devices" : devices;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return "location";
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return "device info";
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return "protected media";
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return "pointer lock";
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return "clipboard";
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return "storage access";
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return "notifications";
  return G_OBJECT_TYPE_NAME(request);
}

std::string page_origin(const std::optional<url::Url>& page) {
  return page ? page->origin().serialize() : std::string("no page");
}

// The caller owns the list and each origin in it; no origins give a null pointer, which GLib
// treats as an empty list.
GList* security_origins(const std::vector<std::string>& origins) {
  GList* list = nullptr;
  for (const std::string& origin : origins) {
    list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
  }
  return list;
}

}  // namespace

// Holds the answers and the queue of requests waiting for one. The bar shows one question at a
// time, and asking_ names the kind it is about, so an answer settles the waiting requests of that
// kind and no others.
class PermissionPolicy {
 public:
  PermissionPolicy(std::shared_ptr<WindowContext> context, std::optional<std::filesystem::path> file)
      : context_(std::move(context)), file_(std::move(file)) {
    // Without a file the answers start empty and last only as long as the policy.
    if (file_) choices_ = load_notification_choices(*file_);
  }

  // WebKit hands these to each web process as it starts one.
  void give_to_webkit(WebKitWebContext* web_context) const {
    GList* allowed = security_origins(choices_.origins(true));
    GList* blocked = security_origins(choices_.origins(false));
    webkit_web_context_initialize_notification_permissions(web_context, allowed, blocked);
    // WebKit doesn't take over the lists, so both are freed here together with their origins.
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  }

  void attach(gui::WebWindow& window) {
    bar_ = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_QUESTION);
    question_ = gtk_label_new("");
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), question_);
    set_question(AskedPermission::notifications);
    gtk_info_bar_add_button(GTK_INFO_BAR(bar_), _("Allow"), kAllowResponse);
    gtk_info_bar_add_button(GTK_INFO_BAR(bar_), _("Block"), kBlockResponse);
    // Escape within the bar puts the question away unanswered: the page is
    // refused this time and asked again the next time it asks, as when it
    // leaves the page with the bar open.
    g_signal_connect(bar_, "close", G_CALLBACK(put_away_unanswered), this);
    // The children must be marked visible for a later plain show of the bar to reveal them. The
    // bar itself is then hidden and kept out of show_all, or showing the whole window would open a
    // question nobody raised.
    gtk_widget_show_all(bar_);
    gtk_widget_hide(bar_);
    gtk_widget_set_no_show_all(bar_, TRUE);
    window.add_bar(bar_);
    view_ = GTK_WIDGET(window.web_view());
    g_signal_connect(bar_, "response", G_CALLBACK(answered), this);
  }

  void request(WebKitPermissionRequest* request) {
    const std::optional<url::Url> page = context_->current_page();
    // Stays empty for each kind but these two, so camera, location and the like are refused
    // without a look at the answers.
    std::optional<AskedPermission> permission;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) permission = AskedPermission::notifications;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) permission = AskedPermission::clipboard_read;
    if (!permission) return refuse(request, page);
    switch (answer_permission(*permission, page, context_->origin(), choices_)) {
      case PermissionAnswer::allow: return webkit_permission_request_allow(request);
      case PermissionAnswer::refuse: return refuse(request, page);
      case PermissionAnswer::ask:
        // The extra reference keeps the request alive after the signal handler returns, until it
        // is allowed or denied.
        asked_.push_back({*permission, platform::GObjectPtr<WebKitPermissionRequest>(
                                           WEBKIT_PERMISSION_REQUEST(g_object_ref(request)))});
        // One question at a time; another kind waits for its turn.
        if (!gtk_widget_get_visible(bar_)) ask_next();
        return;
    }
  }

  // Tells a page where it stands without asking the person. Only notifications are looked up;
  // another name, the clipboard's among them, is reported as denied even though a clipboard
  // request may still raise the question.
  WebKitPermissionState query(const char* name, WebKitSecurityOrigin* origin) const {
    if (name == nullptr || std::string_view(name) != "notifications") return WEBKIT_PERMISSION_STATE_DENIED;
    platform::GCharPtr text(webkit_security_origin_to_string(origin));
    // A missing or unparsable origin becomes no page, which answer_notifications refuses.
    const url::ParseResult parsed = url::Url::parse(text ? text.get() : "");
    const url::Url* page = url::as_url(parsed);
    switch (answer_notifications(page ? std::optional<url::Url>(*page) : std::nullopt, context_->origin(), choices_)) {
      case PermissionAnswer::allow: return WEBKIT_PERMISSION_STATE_GRANTED;
      case PermissionAnswer::refuse: return WEBKIT_PERMISSION_STATE_DENIED;
      case PermissionAnswer::ask: return WEBKIT_PERMISSION_STATE_PROMPT;
    }
    return WEBKIT_PERMISSION_STATE_DENIED;
  }

  // The question goes away unanswered (a new page does not inherit its
  // predecessor's): the requests are refused and nothing is kept.
  void put_away() {
    if (asked_.empty()) return;
    for (auto& asked : asked_) webkit_permission_request_deny(asked.request.get());
    asked_.clear();
    hide_bar();
  }

 private:
  static void answered(GtkInfoBar*, int response, gpointer data) {
    guard_callback("the notification question", [&] {
      // Only the Allow response counts as yes; another response is kept as a block.
      static_cast<PermissionPolicy*>(data)->decide(response == kAllowResponse);
    });
  }

  static void put_away_unanswered(GtkInfoBar*, gpointer data) {
    guard_callback("the notification question", [&] { static_cast<PermissionPolicy*>(data)->put_away(); });
  }

  // Records the answer first and settles the requests afterwards, so that a page which asks again
  // finds it in choices_. With notifications, clipboard, notifications waiting and the bar on
  // notifications, Allow grants the first and third; the clipboard request stays and gets the bar
  // next.
  void decide(bool allowed) {
    hide_bar();
    // Only requests made on the service origin are queued, so this is the asking page's origin
    // too, and the key that answer_permission looks up.
    const std::string origin = context_->origin().origin().serialize();
    const char* what = asking_ == AskedPermission::notifications ? "notifications" : "reading the clipboard";
    product::trace("permission: " + std::string(what) + " " + (allowed ? "allowed" : "blocked") + " for " + origin);
    choices_.remember(asking_, origin, allowed);
    // A failed write is only reported: choices_ still holds the answer until the program ends.
    if (file_ && !save_notification_choices(*file_, choices_)) {
      product::write_diagnostic(
          product::Diagnostic{"could not keep the answer about " + std::string(what) + " in " + file_->string()});
    }
    // Hands WebKit the lists again, now with this answer; they hold notification answers only.
    if (asking_ == AskedPermission::notifications) give_to_webkit(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view_)));
    std::vector<Asked> waiting;
    for (auto& asked : asked_) {
      if (asked.permission != asking_) {
        waiting.push_back(std::move(asked));
      } else if (allowed) {
        webkit_permission_request_allow(asked.request.get());
      } else {
        webkit_permission_request_deny(asked.request.get());
      }
    }
    asked_ = std::move(waiting);
    if (!asked_.empty()) ask_next();
  }

  // The text and asking_ change together: decide files the answer under asking_, so a mismatch
  // would store it for the wrong kind.
  void set_question(AskedPermission permission) {
    asking_ = permission;
    const std::string question =
        permission == AskedPermission::notifications
            ? platform::fill(_("{app} would like to show notifications."), {{"app", product::kProductName}})
            : platform::fill(_("{app} would like to see what you copied."), {{"app", product::kProductName}});
    gtk_label_set_text(GTK_LABEL(question_), question.c_str());
    atk_object_set_name(gtk_widget_get_accessible(bar_), question.c_str());
  }

  // Shows the question for the oldest request waiting.
  void ask_next() {
    // Needs a request in the queue, as front() on an empty vector is undefined.
    set_question(asked_.front().permission);
    gtk_widget_show(bar_);
  }

  // The keyboard focus, when the person answered from the bar, goes back to
  // the page rather than nowhere.
  void hide_bar() {
    // The focus has to be read before hiding, which takes it away from a button in the bar.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(bar_)));
    const bool in_bar = focus != nullptr && gtk_widget_is_ancestor(focus, bar_);
    gtk_widget_hide(bar_);
    if (in_bar) gtk_widget_grab_focus(view_);
  }

  void refuse(WebKitPermissionRequest* request, const std::optional<url::Url>& page) {
    product::trace("permission: " + request_name(request) + " refused for " + page_origin(page));
    webkit_permission_request_deny(request);
  }

  std::shared_ptr<WindowContext> context_;
  std::optional<std::filesystem::path> file_;
  NotificationChoices choices_;
  struct Asked {
    AskedPermission permission;
    platform::GObjectPtr<WebKitPermissionRequest> request;
  };
  GtkWidget* bar_ = nullptr;  // a child of the window's bars
  GtkWidget* question_ = nullptr;  // the bar's text
  GtkWidget* view_ = nullptr;  // the window's web view
  AskedPermission asking_ = AskedPermission::notifications;  // what the bar asks about
  std::vector<Asked> asked_;  // waiting for the person's answer, oldest first
};

namespace {

// What the view's signal handlers share; app is not owned and serves to find the window when a
// notification is clicked.
struct Attached {
  std::shared_ptr<PermissionPolicy> policy;
  gui::Application* app;
};

void initialize_permissions(WebKitWebContext* web_context, gpointer data) {
  guard_callback("the notification permissions", [&] {
    (*static_cast<std::shared_ptr<PermissionPolicy>*>(data))->give_to_webkit(web_context);
  });
}

gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto& attached = *static_cast<Attached*>(data);
  // A request left unanswered when the handler fails is refused by WebKit.
  guard_callback("a permission request", [&] { attached.policy->request(request); });
  // TRUE tells WebKit that the request is taken care of, even while it waits in the queue for an
  // answer.
  return TRUE;
}

gboolean query_permission(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
  auto& attached = *static_cast<Attached*>(data);
  const WebKitPermissionState state = guard_callback("a permission query", WEBKIT_PERMISSION_STATE_DENIED, [&] {
    return attached.policy->query(webkit_permission_state_query_get_name(query),
                                  webkit_permission_state_query_get_security_origin(query));
  });
  // This stands outside the guard, so a handler that fails still finishes the query, as denied.
  webkit_permission_state_query_finish(query, state);
  return TRUE;
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // At commit the new page replaces the old one; acting when the load starts would drop the
  // question for a navigation that may yet fail.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Attached*>(data)->policy->put_away();
}

void notification_clicked(WebKitNotification*, gpointer data) {
  auto* app = static_cast<gui::Application*>(data);
  // The window is looked up at the click, since it may be gone by then.
  if (gui::WebWindow* main = app->window(kMainWindowLabel)) main->present();
}

// WebKit shows the notification itself; choosing it also brings the window
// to the front. The application outlives every notification.
gboolean show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  product::trace("notification: shown for a page");
  g_signal_connect(notification, "clicked", G_CALLBACK(notification_clicked), static_cast<Attached*>(data)->app);
  return FALSE;
}

void free_attached(gpointer data, GClosure*) { delete static_cast<Attached*>(data); }

}  // namespace

std::shared_ptr<PermissionPolicy> start_permission_policy(std::shared_ptr<WindowContext> context,
                                                          std::optional<std::filesystem::path> choices_file) {
  return std::make_shared<PermissionPolicy>(std::move(context), std::move(choices_file));
}

void give_permissions_to_context(const std::shared_ptr<PermissionPolicy>& policy, WebKitWebContext* web_context) {
  // The lists are given once now and again each time the context asks for them.
  policy->give_to_webkit(web_context);
  // The context holds the policy as long as it lives.
  g_signal_connect_data(
      web_context, "initialize-notification-permissions", G_CALLBACK(initialize_permissions),
      new std::shared_ptr<PermissionPolicy>(policy),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<PermissionPolicy>*>(data); }, GConnectFlags{});
}

void attach_permission_policy(gui::Application& app, gui::WebWindow& window, std::shared_ptr<PermissionPolicy> policy) {
  // Must come before the move below empties policy, and before the signals are connected, whose
  // handlers need the bar.
  policy->attach(window);
  WebKitWebView* view = window.web_view();
  // The last connection owns the shared data, which goes with the view.
  auto* attached = new Attached{std::move(policy), &app};
  g_signal_connect(view, "permission-request", G_CALLBACK(permission_request), attached);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(query_permission), attached);
  g_signal_connect(view, "show-notification", G_CALLBACK(show_notification), attached);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(load_changed), attached, free_attached, GConnectFlags{});
}

}  // namespace ombrix::window
