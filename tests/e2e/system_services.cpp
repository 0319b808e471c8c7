#include "system_services.h"

#include <gio/gio.h>

#include <atomic>
#include <mutex>

#include "bus_service.h"

namespace e2e {

namespace {

constexpr char kLogindXml[] =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<signal name='PrepareForSleep'><arg type='b' name='start'/></signal>"
    "</interface></node>";

constexpr char kNmPath[] = "/org/freedesktop/NetworkManager";
constexpr char kNmInterface[] = "org.freedesktop.NetworkManager";
constexpr char kNmXml[] =
    "<node><interface name='org.freedesktop.NetworkManager'>"
    "<property name='State' type='u' access='read'/>"
    "<property name='Connectivity' type='u' access='read'/>"
    "<signal name='PropertiesChanged'><arg type='a{sv}' name='properties'/></signal>"
    "</interface></node>";

// NMConnectivityState: full with a global connection, none otherwise.
uint32_t connectivity_of(uint32_t state) { return state == kNmConnectedGlobal ? 4 : 1; }

// Replies with an error so that a caller whose method call lands here needn't wait for its
// timeout. The return call takes over the invocation, which must not be used afterwards.
void no_methods(const std::string&, const std::string&, GVariant*, GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "not played");
}

}  // namespace

struct Logind::State {
  explicit State(const std::string& address)
      : service(address, "org.freedesktop.login1", "/org/freedesktop/login1", kLogindXml, no_methods) {}
  BusService service;
};

Logind::Logind(const std::string& bus_address) : state_(std::make_unique<State>(bus_address)) {}
Logind::~Logind() = default;

void Logind::prepare_for_sleep(bool going) { state_->service.emit("PrepareForSleep", g_variant_new("(b)", going)); }

struct NetworkManager::State {
  State(const std::string& address, uint32_t initial)
      : state(initial),
        service(address, kNmInterface, kNmPath, kNmXml, no_methods, [this](const std::string& name) -> GVariant* {
          // Counted before the name is looked at, so State and Connectivity reads share one total.
          ++reads;
          const uint32_t now = state;
          if (name == "State") return g_variant_new_uint32(now);
          if (name == "Connectivity") return g_variant_new_uint32(connectivity_of(now));
          return nullptr;
        }) {}

  // Both atomics stand before service: members are destroyed in reverse order, so the property
  // callback, which uses them through this, never outlives them.
  std::atomic<uint32_t> state;
  std::atomic<int> reads = 0;
  BusService service;
};

NetworkManager::NetworkManager(const std::string& bus_address, uint32_t state)
    : state_(std::make_unique<State>(bus_address, state)) {}
NetworkManager::~NetworkManager() = default;

void NetworkManager::set_state(uint32_t state) {
  // Stored before either signal goes out, so a client that reads back on hearing one gets the new
  // value.
  state_->state = state;
  // Called once per signal, because g_variant_new takes over the floating dictionary it is given.
  // State 70 yields Connectivity 4, state 20 yields 1.
  const auto changes = [state] {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "State", g_variant_new_uint32(state));
    g_variant_builder_add(&builder, "{sv}", "Connectivity", g_variant_new_uint32(connectivity_of(state)));
    return g_variant_builder_end(&builder);
  };
  // Emitted on the connection itself, as this signal belongs to the Properties interface, which
  // kNmXml doesn't declare. The empty string array says that no property was merely invalidated.
  g_dbus_connection_emit_signal(state_->service.connection(), nullptr, kNmPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged",
                                g_variant_new("(s@a{sv}@as)", kNmInterface, changes(), g_variant_new_strv(nullptr, 0)),
                                nullptr);
  state_->service.emit("PropertiesChanged", g_variant_new("(@a{sv})", changes()));
}

int NetworkManager::reads() const { return state_->reads; }

}  // namespace e2e
