#include "gui/single_instance.h"

#include <gio/gio.h>
#include <unistd.h>

#include <exception>
#include <iterator>
#include <memory>

#include "platform/gobject_ptr.h"
#include "platform/utf8.h"

namespace ombrix::gui {

namespace {

constexpr const char* kInterface = "org.SingleInstance.DBus";
constexpr const char* kMethod = "ExecuteCallback";
constexpr const char* kWithPlatformData = "ExecuteCallbackWithPlatformData";
constexpr const char* kTokenKey = "activation-token";
constexpr const char* kStartupIdKey = "desktop-startup-id";

// Both interfaces of the served object; the second is named after the bus name.
std::string introspection(const std::string& activation_interface) {
  return "<node>"
         "  <interface name='" + std::string(kInterface) + "'>"
         "    <method name='" + kMethod + "'>"
         "      <arg type='as' name='argv' direction='in'/>"
         "      <arg type='s' name='cwd' direction='in'/>"
         "    </method>"
         "  </interface>"
         "  <interface name='" + activation_interface + "'>"
         "    <method name='" + kWithPlatformData + "'>"
         "      <arg type='as' name='argv' direction='in'/>"
         "      <arg type='s' name='cwd' direction='in'/>"
         "      <arg type='a{sv}' name='platform_data' direction='in'/>"
         "    </method>"
         "  </interface>"
         "</node>";
}

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";

// RequestName's flag and answers, from the D-Bus specification.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

// The bus daemon answers its own queries at once; this only bounds a broken bus.
constexpr int kBusQueryTimeoutMs = 5000;
// The running copy answers from its GUI thread, which may be busy starting up
// (the web view's first load); a later launch waits this long, then gives up.
constexpr int kHandOverTimeoutMs = 10000;

std::string text_of(const platform::GErrorPtr& error) {
  return error ? std::string(error->message) : std::string("unknown error");
}

// A call of the bus daemon itself; the reply, or the error text.
std::variant<platform::GVariantPtr, std::string> ask_bus(GDBusConnection* connection, const char* method,
                                              GVariant* parameters, const char* reply_type) {
  GError* raw = nullptr;
  platform::GVariantPtr reply(g_dbus_connection_call_sync(connection, kBusName, kBusPath, kBusName, method, parameters,
                                               G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                               kBusQueryTimeoutMs, nullptr, &raw));
  platform::GErrorPtr error(raw);
  if (!reply) return text_of(error);
  return reply;
}

// True when the callee has no such object, interface or method: it is not a
// running copy that takes command lines this way.
bool not_served(const platform::GErrorPtr& error) {
  return error && (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                   g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
                   g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT));
}

GVariant* string_array(const std::vector<std::string>& values) {
  // D-Bus carries only UTF-8; an argument that is not survives as its repaired form.
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& value : values) {
    g_variant_builder_add(&builder, "s", platform::decode_utf8_lossy(value).c_str());
  }
  return g_variant_builder_end(&builder);
}

GVariant* platform_data(const Activation& activation) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (!activation.token.empty()) {
    g_variant_builder_add(&builder, "{sv}", kTokenKey,
                          g_variant_new_string(platform::decode_utf8_lossy(activation.token).c_str()));
  }
  if (!activation.startup_id.empty()) {
    g_variant_builder_add(&builder, "{sv}", kStartupIdKey,
                          g_variant_new_string(platform::decode_utf8_lossy(activation.startup_id).c_str()));
  }
  return g_variant_builder_end(&builder);
}

// One call of the running copy; the error, if it failed.
platform::GErrorPtr call_owner(GDBusConnection* connection, const char* owner, const BusAddress& address,
                     const char* interface, const char* method, GVariant* parameters) {
  GError* raw = nullptr;
  platform::GVariantPtr reply(g_dbus_connection_call_sync(connection, owner, address.object_path.c_str(), interface, method,
                                               parameters, G_VARIANT_TYPE("()"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                               kHandOverTimeoutMs, nullptr, &raw));
  return platform::GErrorPtr(raw);
}

// A later launch: hands the command line to the name's owner, after checking
// that the owner runs as this user, since the command line can carry a
// sign-in code. A name held by another user, or by a connection that does not
// take command lines, is squatted rather than ours: this process then runs on
// its own instead of refusing to start.
std::variant<HandedOver, NoSingleInstance, HandOverFailed> hand_over(GDBusConnection* connection,
                                                                     const BusAddress& address,
                                                                     const std::vector<std::string>& argv,
                                                                     const std::string& cwd,
                                                                     const Activation& activation) {
  auto owner = ask_bus(connection, "GetNameOwner", g_variant_new("(s)", address.name.c_str()), "(s)");
  if (auto* error = std::get_if<std::string>(&owner)) return HandOverFailed{*error};
  const gchar* unique_name = nullptr;
  g_variant_get(std::get<platform::GVariantPtr>(owner).get(), "(&s)", &unique_name);

  auto user = ask_bus(connection, "GetConnectionUnixUser", g_variant_new("(s)", unique_name), "(u)");
  if (auto* error = std::get_if<std::string>(&user)) return HandOverFailed{*error};
  guint32 uid = 0;
  g_variant_get(std::get<platform::GVariantPtr>(user).get(), "(u)", &uid);
  if (uid != getuid()) return NoSingleInstance{address.name + " is held by another user"};

  // The unique name, not the well-known one: the checked process gets the call.
  const std::string cwd_text = platform::decode_utf8_lossy(cwd);
  platform::GErrorPtr error = call_owner(connection, unique_name, address, address.name.c_str(), kWithPlatformData,
                               g_variant_new("(@ass@a{sv})", string_array(argv), cwd_text.c_str(),
                                             platform_data(activation)));
  // A running copy that predates the platform data still takes the command line.
  if (not_served(error)) {
    error = call_owner(connection, unique_name, address, kInterface, kMethod,
                       g_variant_new("(@ass)", string_array(argv), cwd_text.c_str()));
  }
  if (not_served(error)) return NoSingleInstance{address.name + " is held by a program that takes no command lines"};
  if (error) return HandOverFailed{text_of(error)};
  return HandedOver{};
}

}  // namespace

// The served method: GDBus has checked the argument types against the
// introspection data before it calls in. The caller's user is asked of the bus
// without blocking the GUI thread; the answer then releases the call.
struct SingleInstanceCalls {
  struct Pending {
    SingleInstance* self;
    GDBusMethodInvocation* invocation;  // answered exactly once, which releases it
    std::vector<std::string> argv;
    std::string cwd;
    Activation activation;
  };

  static void method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                          gpointer data) {
    auto* self = static_cast<SingleInstance*>(data);
    if (sender == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, kAccessDenied, "the caller is unknown");
      return;
    }
    auto pending = std::make_unique<Pending>(Pending{self, invocation, {}, {}, {}});
    GVariantIter* args = nullptr;
    const gchar* cwd = nullptr;
    if (g_strcmp0(method, kWithPlatformData) == 0) {
      GVariant* raw_data = nullptr;
      g_variant_get(parameters, "(as&s@a{sv})", &args, &cwd, &raw_data);
      platform::GVariantPtr data(raw_data);
      const gchar* value = nullptr;
      if (g_variant_lookup(data.get(), kTokenKey, "&s", &value)) pending->activation.token = value;
      if (g_variant_lookup(data.get(), kStartupIdKey, "&s", &value)) pending->activation.startup_id = value;
    } else {
      g_variant_get(parameters, "(as&s)", &args, &cwd);
    }
    for (const gchar* arg = nullptr; g_variant_iter_next(args, "&s", &arg);) pending->argv.emplace_back(arg);
    g_variant_iter_free(args);
    pending->cwd = cwd;
    g_dbus_connection_call(connection, kBusName, kBusPath, kBusName, "GetConnectionUnixUser",
                           g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                           kBusQueryTimeoutMs, self->cancel_, caller_known, pending.release());
  }

  static void caller_known(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> call(static_cast<Pending*>(data));
    GError* raw = nullptr;
    platform::GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    platform::GErrorPtr error(raw);
    if (!reply) {
      // Cancelled means the SingleInstance is gone; `self` is not touched then.
      g_dbus_method_invocation_return_dbus_error(call->invocation, kFailed, text_of(error).c_str());
      return;
    }
    guint32 uid = 0;
    g_variant_get(reply.get(), "(u)", &uid);
    // The session bus lets only this user connect; this holds even where a
    // bus is configured more loosely.
    if (uid != getuid()) {
      g_dbus_method_invocation_return_dbus_error(call->invocation, kAccessDenied,
                                                 "only the same user may hand over a command line");
      return;
    }
    try {
      if (call->self->on_later_launch_) call->self->on_later_launch_(std::move(call->argv), std::move(call->cwd),
                                                               std::move(call->activation));
    } catch (const std::exception& e) {
      g_dbus_method_invocation_return_dbus_error(call->invocation, kFailed, e.what());
      return;
    }
    g_dbus_method_invocation_return_value(call->invocation, nullptr);
  }

  static SingleInstanceClaim claim(const BusAddress& address, const std::vector<std::string>& argv,
                                   const std::string& cwd, const Activation& activation,
                                   LaterLaunch on_later_launch) {
    GError* raw = nullptr;
    platform::GObjectPtr<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    platform::GErrorPtr error(raw);
    if (!connection) return NoSingleInstance{text_of(error)};
    // The window outlives a session bus that goes away; by default GDBus would
    // end the process with it.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);

    std::unique_ptr<SingleInstance> instance(
        new SingleInstance(connection.get(), address, std::move(on_later_launch)));
    // The object is served before the name is taken, so a call that arrives as
    // soon as the name is ours finds it.
    static const GDBusInterfaceVTable vtable = {method_call, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection(address.name).c_str(), &raw);
    error.reset(raw);
    if (node == nullptr) return NoSingleInstance{text_of(error)};
    for (size_t i = 0; i < std::size(instance->registrations_); ++i) {
      instance->registrations_[i] = g_dbus_connection_register_object(
          connection.get(), address.object_path.c_str(), node->interfaces[i], &vtable, instance.get(), nullptr,
          &raw);
      error.reset(raw);
      if (instance->registrations_[i] == 0) break;
    }
    g_dbus_node_info_unref(node);  // the registrations keep the interface data they need
    if (error) return NoSingleInstance{text_of(error)};

    auto answer = ask_bus(connection.get(), "RequestName",
                          g_variant_new("(su)", address.name.c_str(), kDoNotQueue), "(u)");
    if (auto* failure = std::get_if<std::string>(&answer)) return NoSingleInstance{*failure};
    guint32 outcome = 0;
    g_variant_get(std::get<platform::GVariantPtr>(answer).get(), "(u)", &outcome);
    if (outcome == kPrimaryOwner || outcome == kAlreadyOwner) {
      instance->owns_name_ = true;
      return instance;
    }
    instance.reset();  // a later launch serves nothing
    return std::visit([](auto outcome) -> SingleInstanceClaim { return outcome; },
                      hand_over(connection.get(), address, argv, cwd, activation));
  }
};

SingleInstance::SingleInstance(GDBusConnection* connection, BusAddress address, LaterLaunch on_later_launch)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      address_(std::move(address)),
      cancel_(g_cancellable_new()),
      on_later_launch_(std::move(on_later_launch)) {}

SingleInstance::~SingleInstance() {
  g_cancellable_cancel(cancel_);
  for (unsigned registration : registrations_) {
    if (registration != 0) g_dbus_connection_unregister_object(connection_, registration);
  }
  if (owns_name_) {
    (void)ask_bus(connection_, "ReleaseName", g_variant_new("(s)", address_.name.c_str()), "(u)");
  }
  g_object_unref(cancel_);
  g_object_unref(connection_);
}

SingleInstanceClaim claim_single_instance(const BusAddress& address, const std::vector<std::string>& argv,
                                          const std::string& cwd, const Activation& activation,
                                          LaterLaunch on_later_launch) {
  return SingleInstanceCalls::claim(address, argv, cwd, activation, std::move(on_later_launch));
}

}  // namespace ombrix::gui
