#include "host/background_portal.h"

#include <gio/gio.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/desktop_portal.h"
#include "platform/gobject_ptr.h"
#include "platform/translation.h"
#include "product/identity.h"
#include "product/trace.h"

namespace ombrix::host {

namespace {

using platform::kPortalName;
using platform::kPortalPath;

constexpr const char* kBackground = "org.freedesktop.portal.Background";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// Covers only the portal's reply to the method call, which does not wait for the person; the wait
// for their answer has kPortalAnswerLimit.
constexpr int kCallTimeoutMs = 10'000;

// One request, from the call until the portal's Response (or the limit). It
// ends once both have happened: the call's answer and the request's outcome
// (Response, the call's failure, or the limit), in whichever order they come.
// A portal may send Response before it answers the call.
struct Request {
  GDBusConnection* connection;  // owned reference
  guint subscription = 0;
  guint timer = 0;
  std::function<void(std::optional<bool>)> done;  // empty once the outcome is known
  bool call_answered = false;

  ~Request() { g_object_unref(connection); }

  // The outcome, once: no more signals or timers, then `done`; the request
  // goes when the call has its answer too.
  static void finish(Request* self, std::optional<bool> granted) {
    if (!self->done) return;
    auto done = std::exchange(self->done, nullptr);
    if (self->subscription != 0) g_dbus_connection_signal_unsubscribe(self->connection, std::exchange(self->subscription, 0));
    if (self->timer != 0) g_source_remove(std::exchange(self->timer, 0));
    if (self->call_answered) delete self;
    done(granted);
  }

  static void response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data) {
    auto* self = static_cast<Request*>(data);
    guint32 code = 2;
    std::optional<bool> granted;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
      GVariant* results = nullptr;
      g_variant_get(parameters, "(u@a{sv})", &code, &results);
      platform::GVariantPtr owned(results);
      gboolean autostart = FALSE;
      // 0: the request went through; 1: the person said no; 2: it failed.
      if (code == 0 && g_variant_lookup(results, "autostart", "b", &autostart)) granted = autostart != FALSE;
    }
    product::trace("portal: background request answered " + std::to_string(code));
    finish(self, granted);
  }

  static gboolean expired(gpointer data) {
    auto* self = static_cast<Request*>(data);
    // Returning G_SOURCE_REMOVE already ends this source; clearing the id keeps the destructor
    // from removing it a second time.
    self->timer = 0;
    product::trace("portal: no answer to the background request");
    finish(self, std::nullopt);
    return G_SOURCE_REMOVE;
  }

  static void called(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Request*>(data);
    GError* raw = nullptr;
    platform::GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    platform::GErrorPtr error(raw);
    self->call_answered = true;
    if (!self->done) {
      delete self;  // the outcome came first
      return;
    }
    if (!reply) {
      product::trace(std::string("portal: ") + (error ? error->message : "no answer"));
      finish(self, std::nullopt);
    }
  }
};

// The path at which the portal will put the request's object: known before
// the call, so that its Response is subscribed to first and cannot be missed.
std::string request_path(GDBusConnection* connection, const std::string& token) {
  // The unique name :1.42 becomes 1_42, so with the token ombrix1 the path ends in
  // /request/1_42/ombrix1.
  std::string sender = g_dbus_connection_get_unique_name(connection);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

}  // namespace

bool sandboxed() {
  std::error_code error;
  return std::filesystem::exists("/.flatpak-info", error);
}

void request_background(GDBusConnection* connection, bool autostart, const std::vector<std::string>& commandline,
                        std::function<void(std::optional<bool>)> done) {
  static std::atomic<unsigned> counter{0};
  // A number per call keeps the paths of this process's requests apart, so one request does not
  // hear another's Response.
  const std::string token = "ombrix" + std::to_string(++counter);
  auto* request = new Request{G_DBUS_CONNECTION(g_object_ref(connection)), 0, 0, std::move(done)};
  request->subscription = g_dbus_connection_signal_subscribe(
      connection, kPortalName, kRequest, "Response", request_path(connection, token).c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, Request::response,
      request, nullptr);
  request->timer = g_timeout_add_seconds(
      static_cast<guint>(std::chrono::duration_cast<std::chrono::seconds>(kPortalAnswerLimit).count()),
      Request::expired, request);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // The portal builds the object's path from this token, so it must be the one given to
  // request_path.
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  const std::string reason =
      platform::fill(_("To take {product} jobs in the background"), {{"product", product::kProductName}});
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason.c_str()));
  g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(autostart));
  GVariantBuilder command;
  g_variant_builder_init(&command, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& arg : commandline) g_variant_builder_add(&command, "s", arg.c_str());
  g_variant_builder_add(&options, "{sv}", "commandline", g_variant_builder_end(&command));
  g_variant_builder_add(&options, "{sv}", "dbus-activatable", g_variant_new_boolean(FALSE));
  g_dbus_connection_call(connection, kPortalName, kPortalPath, kBackground, "RequestBackground",
                         g_variant_new("(s@a{sv})", "", g_variant_builder_end(&options)), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, Request::called, request);
}

}  // namespace ombrix::host
