/*
 * Lets another process read and drive the running agent host through its exported GActions, with
 * blocking calls on the session bus. A request first resolves the application's name to the unique
 * name of its owner and checks that the owner runs as this user, then calls that unique name, so
 * the process checked is the one that gets the call. Outcomes stay apart as a result, NotRunning
 * or an error text, and NotRunning is passed up unchanged through each layer.
 */
#include "host/host_bus_gio.h"

#include <unistd.h>

#include "product/identity.h"

namespace ombrix::host::bus {

namespace {

constexpr const char* kActionsInterface = "org.gtk.Actions";

using Reply = std::variant<platform::GVariantPtr, NotRunning, std::string>;

constexpr const char* kBus = "org.freedesktop.DBus";

// One call, never starting anything; NotRunning when `destination` has no owner.
Reply call_bus(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* parameters, const GVariantType* reply_type) {
  GError* raw = nullptr;
  platform::GVariantPtr reply(g_dbus_connection_call_sync(connection, destination, path, interface, method,
                                                          parameters, reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                          static_cast<int>(kCallTimeout.count()), nullptr, &raw));
  platform::GErrorPtr error(raw);
  if (reply) return reply;
  // Either error can mean that nobody owns the name: GetNameOwner reports the first, a call to an
  // absent destination may report the second.
  if (error && (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN))) {
    return NotRunning{};
  }
  return std::string(error ? error->message : "no answer");
}

// One call of org.gtk.Actions on the host that `owner` names.
Reply call_owner(GDBusConnection* connection, const Owner& owner, const char* method, GVariant* parameters,
                 const GVariantType* reply_type) {
  // The temporary string lasts until the call returns, which is enough because the call is
  // synchronous.
  return call_bus(connection, owner.unique_name.c_str(), std::string(product::kHostObjectPath).c_str(),
                  kActionsInterface, method, parameters, reply_type);
}

// One call of org.gtk.Actions on the host, never starting one, and only on a
// host of this user's.
Reply call(GDBusConnection* connection, const char* method, GVariant* parameters, const GVariantType* reply_type) {
  // Takes over the floating parameters at once, so that they are also freed on the early returns
  // below, where no call consumes them.
  platform::GVariantPtr owned(parameters != nullptr ? g_variant_ref_sink(parameters) : nullptr);
  auto owner = host_owner(connection);
  if (std::holds_alternative<NotRunning>(owner)) return NotRunning{};
  if (auto* error = std::get_if<std::string>(&owner)) return *error;
  return call_owner(connection, std::get<Owner>(owner), method, owned.get(), reply_type);
}

// Drops the reply's contents: success says only that the host answered the call.
std::variant<std::monostate, NotRunning, std::string> done_or_not(Reply reply) {
  if (std::holds_alternative<NotRunning>(reply)) return NotRunning{};
  if (auto* error = std::get_if<std::string>(&reply)) return *error;
  return std::monostate{};
}

// The result is floating, and the g_variant_new that takes it through '@' becomes its owner.
GVariant* no_platform_data() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

}  // namespace

std::variant<Owner, NotRunning, std::string> host_owner(GDBusConnection* connection) {
  Reply name = call_bus(connection, kBus, "/org/freedesktop/DBus", kBus, "GetNameOwner",
                        g_variant_new("(s)", std::string(product::kAppId).c_str()), G_VARIANT_TYPE("(s)"));
  if (std::holds_alternative<NotRunning>(name)) return NotRunning{};
  if (auto* error = std::get_if<std::string>(&name)) return *error;
  // Borrowed from the reply in `name`, so it is valid only as long as that is.
  const gchar* unique = nullptr;
  g_variant_get(std::get<platform::GVariantPtr>(name).get(), "(&s)", &unique);
  Owner owner{unique};
  // Asks about the unique name, not the application's: the latter could change hands between the
  // two questions, while a unique name stays with one connection.
  Reply user = call_bus(connection, kBus, "/org/freedesktop/DBus", kBus, "GetConnectionUnixUser",
                        g_variant_new("(s)", owner.unique_name.c_str()), G_VARIANT_TYPE("(u)"));
  if (std::holds_alternative<NotRunning>(user)) return NotRunning{};  // gone meanwhile
  if (auto* error = std::get_if<std::string>(&user)) return *error;
  guint32 uid = 0;
  g_variant_get(std::get<platform::GVariantPtr>(user).get(), "(u)", &uid);
  // Reported as an error and not as NotRunning, since a host does hold the name.
  if (uid != getuid()) return std::string("the agent host on this session bus is another user's");
  return owner;
}

platform::GObjectPtr<GDBusConnection> session_bus(std::string& error) {
  GError* raw = nullptr;
  platform::GObjectPtr<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  platform::GErrorPtr failure(raw);
  // `error` is written only on failure; on success it keeps what the caller had in it.
  if (!connection) error = failure ? failure->message : "no session bus";
  return connection;
}

std::variant<platform::GVariantPtr, NotRunning, std::string> action_states(GDBusConnection* connection) {
  auto owner = host_owner(connection);
  if (std::holds_alternative<NotRunning>(owner)) return NotRunning{};
  if (auto* error = std::get_if<std::string>(&owner)) return *error;
  return action_states(connection, std::get<Owner>(owner));
}

// For a caller that already has an Owner: neither the name nor the user is looked up again, so
// `owner` should come from host_owner(). If that process has ended since, the call gives
// NotRunning or an error and does not reach a newer host.
std::variant<platform::GVariantPtr, NotRunning, std::string> action_states(GDBusConnection* connection,
                                                                           const Owner& owner) {
  // Each action is described by its enabled flag, its parameter type and its state, the last as an
  // array that is empty when the action has no state.
  Reply reply = call_owner(connection, owner, "DescribeAll", nullptr, G_VARIANT_TYPE("(a{s(bgav)})"));
  auto* described = std::get_if<platform::GVariantPtr>(&reply);
  if (described == nullptr) return reply;
  GVariantBuilder states;
  g_variant_builder_init(&states, G_VARIANT_TYPE_VARDICT);
  GVariantIter* actions = nullptr;
  g_variant_get(described->get(), "(a{s(bgav)})", &actions);
  const gchar* name = nullptr;
  GVariantIter* state = nullptr;
  // The loop call frees the previous round's `state` itself, so leaving the loop early would leak
  // it.
  while (g_variant_iter_loop(actions, "{&s(bgav)}", &name, nullptr, nullptr, &state)) {
    GVariant* value = nullptr;
    // An action with state [<true>] becomes name: <true>; one with [] gets no entry at all. The
    // builder takes its own reference, so the one held here is released below.
    if (g_variant_iter_next(state, "v", &value)) g_variant_builder_add(&states, "{sv}", name, value);
    if (value != nullptr) g_variant_unref(value);
  }
  g_variant_iter_free(actions);
  // The finished dictionary is floating; sinking it gives the pointer a reference it can own.
  return platform::GVariantPtr(g_variant_ref_sink(g_variant_builder_end(&states)));
}

std::variant<std::monostate, NotRunning, std::string> activate(GDBusConnection* connection, std::string_view action) {
  // The empty array means that the action takes no parameter: for show-window the arguments are
  // ('show-window', [], {}).
  GVariant* parameters = g_variant_new("(s@av@a{sv})", std::string(action).c_str(),
                                       g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0), no_platform_data());
  return done_or_not(call(connection, "Activate", parameters, nullptr));
}

// Asks the host to change the state; the action there decides what to do with the request. A
// floating `value` is consumed in every case, also when no host runs, because call() owns the
// tuple it is packed in.
std::variant<std::monostate, NotRunning, std::string> set_state(GDBusConnection* connection, std::string_view action,
                                                                GVariant* value) {
  GVariant* parameters = g_variant_new("(sv@a{sv})", std::string(action).c_str(), value, no_platform_data());
  return done_or_not(call(connection, "SetState", parameters, nullptr));
}

}  // namespace ombrix::host::bus
