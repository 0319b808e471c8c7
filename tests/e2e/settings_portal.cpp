/*
 * Serves a settings portal with a single value on the given bus. The handler refuses other
 * settings, and answers and counts reads of the one it has; set_color_scheme() stores a new value
 * and then announces it. The test's calls and the handler share only two atomics, so no lock is
 * needed.
 */
#include "settings_portal.h"

#include <gio/gio.h>

#include <atomic>
#include <string_view>

#include "bus_service.h"

namespace e2e {

namespace {

constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// Leaving ReadOne out of this description is the only thing that plays the older portal; call()
// itself does not look at `read_one`.
std::string interface_xml(bool read_one) {
  return std::string(R"XML(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>)XML") +
         (read_one ? R"XML(
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>)XML"
                   : "") +
         R"XML(
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
  </interface>
</node>)XML";
}

}  // namespace

struct SettingsPortal::State {
  std::atomic<uint32_t> color_scheme;
  std::atomic<int> reads{0};
  // Last member, so it goes first and no call can reach the atomics after they are gone.
  std::unique_ptr<BusService> service;

  void call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const char* space = nullptr;
    const char* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &space, &key);
    // Both names must match; a refused request returns before the counter and is not a read.
    if (std::string_view(space) != kNamespace || std::string_view(key) != kKey) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                 "Requested setting not found");
      return;
    }
    // Counted before the reply goes out, so a client that has its answer is already included in
    // reads().
    ++reads;
    // The new value is floating and is taken over by the container built around it, so nothing is
    // released here. For scheme 1, ReadOne answers (<uint32 1>,) and Read answers (<<uint32 1>>,).
    GVariant* value = g_variant_new_uint32(color_scheme);
    // Read wraps the value in one more variant than ReadOne does.
    if (method == "Read") value = g_variant_new_variant(value);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  }
};

SettingsPortal::SettingsPortal(const std::string& bus_address, uint32_t color_scheme, bool read_one)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  // Set before the service exists, since a read may arrive as soon as it does.
  s.color_scheme = color_scheme;
  s.service = std::make_unique<BusService>(
      bus_address, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", interface_xml(read_one),
      [&s](const std::string&, const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        s.call(method, parameters, invocation);
      });
}

SettingsPortal::~SettingsPortal() = default;

void SettingsPortal::set_color_scheme(uint32_t color_scheme) {
  // Stored before the signal is sent, so a listener that reads again on hearing it gets the new
  // value. The signal goes out even when the value is the same as before.
  state_->color_scheme = color_scheme;
  state_->service->emit("SettingChanged",
                        g_variant_new("(ssv)", kNamespace, kKey, g_variant_new_uint32(color_scheme)));
}

int SettingsPortal::reads() const { return state_->reads; }

}  // namespace e2e
