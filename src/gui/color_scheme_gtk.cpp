#include "gui/color_scheme_gtk.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "gui/color_scheme.h"
#include "platform/desktop_portal.h"
#include "platform/gobject_ptr.h"

namespace ombrix::gui {

namespace {

using platform::GErrorPtr;
using platform::GVariantPtr;
using platform::kPortalName;
using platform::kPortalPath;

constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

// What the toolkit preferred before the portal spoke; a preference of
// neither dark nor light leaves it at that.
struct Follower {
  GDBusConnection* bus;  // a reference
  gboolean own_preference = FALSE;
};

void apply(const Follower& follower, GVariant* value) {
  // Read answers v(v(u)) where ReadOne and SettingChanged give v(u).
  GVariantPtr held(g_variant_ref(value));
  while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) held.reset(g_variant_get_variant(held.get()));
  if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) return;
  const ColorScheme scheme = color_scheme_from_portal(g_variant_get_uint32(held.get()));
  const gboolean dark = scheme == ColorScheme::dark ? TRUE : follower.own_preference;
  g_object_set(gtk_settings_get_default(), kPreferDark, dark, nullptr);
}

void changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
             gpointer data) {
  const char* space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  GVariantPtr owned(value);
  if (g_strcmp0(space, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
    apply(*static_cast<Follower*>(data), value);
  }
}

void read(Follower* follower, const char* method);

void answered(GObject* bus, GAsyncResult* result, gpointer data, const char* next) {
  auto* follower = static_cast<Follower*>(data);
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
  GErrorPtr error(raw);
  if (reply) {
    GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
    apply(*follower, value.get());
  } else if (next != nullptr && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
    // A portal from before ReadOne, as Debian 12's.
    read(follower, next);
  }
  // No portal, or no such setting: the toolkit's own preference stands.
}

void read_one_answered(GObject* bus, GAsyncResult* result, gpointer data) { answered(bus, result, data, "Read"); }
void read_answered(GObject* bus, GAsyncResult* result, gpointer data) { answered(bus, result, data, nullptr); }

void read(Follower* follower, const char* method) {
  const bool read_one = g_strcmp0(method, "ReadOne") == 0;
  g_dbus_connection_call(follower->bus, kPortalName, kPortalPath, kSettings, method,
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, read_one ? read_one_answered : read_answered, follower);
}

}  // namespace

void follow_desktop_color_scheme() {
  // Once for the program, however many windows it opens.
  static bool following = false;
  if (following) return;
  following = true;
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  GErrorPtr error(raw);
  if (bus == nullptr) return;
  // Lives as long as the program: the subscription never ends.
  auto* follower = new Follower{bus};
  g_object_get(gtk_settings_get_default(), kPreferDark, &follower->own_preference, nullptr);
  g_dbus_connection_signal_subscribe(bus, kPortalName, kSettings, "SettingChanged", kPortalPath, kAppearance,
                                     G_DBUS_SIGNAL_FLAGS_NONE, changed, follower, nullptr);
  read(follower, "ReadOne");
}

}  // namespace ombrix::gui
