/*
 * Plays one D-Bus object from a worker thread that has its own GLib main context. The constructor
 * starts that thread and blocks until serve() has connected, registered the object and asked for
 * the name, or has failed. From then on the loop dispatches incoming calls to the handlers, while
 * emit() sends from the caller's thread over the same connection. The destructor queues a quit on
 * the loop and joins the thread, which closes the connection on its way out.
 */
#include "bus_service.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace e2e {

struct BusService::State {
  MethodHandler on_call;
  PropertyHandler on_property;
  std::mutex mu;
  std::condition_variable changed;
  // Set once, after connection and interface are written, so the constructing thread can read both
  // without mu when its wait ends.
  bool ready = false;       // guarded by mu
  std::string error;        // guarded by mu
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;
  std::string path;       // of the one object
  std::string interface;  // its interface's name
  std::thread thread;

  static void call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    // A std::string must not be built from null, so a missing sender becomes "".
    static_cast<State*>(data)->on_call(sender != nullptr ? sender : "", method, parameters, invocation);
  }

  static GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
                            gpointer data) {
    auto* self = static_cast<State*>(data);
    GVariant* value = self->on_property ? self->on_property(name) : nullptr;
    // GDBus needs the error set whenever a getter returns null; without a property handler, every
    // read ends here.
    if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", name);
    return value;
  }

  void serve(const std::string& address, const std::string& name, const std::string& path, const std::string& xml) {
    // Must precede the registration: GDBus delivers an object's calls to the context that is the
    // thread default at that moment.
    g_main_context_push_thread_default(context);
    GError* raw = nullptr;
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    std::string failure;
    if (connection != nullptr) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), &raw);
      if (node != nullptr) {
        static const GDBusInterfaceVTable vtable = {call, property, nullptr, {}};
        interface = node->interfaces[0]->name;
        g_dbus_connection_register_object(connection, path.c_str(), node->interfaces[0], &vtable, this, nullptr, &raw);
        g_dbus_node_info_unref(node);
      }
      // The name is requested only after the object is registered, so whoever sees the name finds
      // the object. An earlier error skips the call.
      GVariant* reply = raw != nullptr ? nullptr
                                       : g_dbus_connection_call_sync(
                                             connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "RequestName",
                                             g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
                                             G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
      guint32 owned = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &owned);
        g_variant_unref(reply);
      }
      // 1 means primary owner. If another connection holds the name, the reply is 3 and raw stays
      // null, so this text is the error reported.
      if (owned != 1) failure = "cannot own " + name;
    }
    if (raw != nullptr) {
      failure = raw->message;
      g_error_free(raw);
    }
    {
      std::lock_guard lock(mu);
      ready = true;
      error = failure;
    }
    changed.notify_all();
    if (failure.empty()) g_main_loop_run(loop);
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
      connection = nullptr;
    }
    g_main_context_pop_thread_default(context);
  }
};

BusService::BusService(const std::string& bus_address, const std::string& name, const std::string& path,
                       const std::string& introspection, MethodHandler on_call, PropertyHandler on_property)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.on_call = std::move(on_call);
  s.on_property = std::move(on_property);
  s.path = path;
  s.context = g_main_context_new();
  s.loop = g_main_loop_new(s.context, FALSE);
  s.thread = std::thread([&s, bus_address, name, path, introspection] { s.serve(bus_address, name, path, introspection); });
  std::unique_lock lock(s.mu);
  // The predicate covers a notify that came before the wait, and spurious wakeups.
  s.changed.wait(lock, [&s] { return s.ready; });
  if (!s.error.empty()) {
    const std::string error = s.error;
    lock.unlock();
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // terminates the process.
    s.thread.join();
    g_main_loop_unref(s.loop);
    g_main_context_unref(s.context);
    throw std::runtime_error(name + ": " + error);
  }
}

BusService::~BusService() {
  State& s = *state_;
  // Queued on the context instead of quitting directly: a quit issued before g_main_loop_run
  // starts would be lost, and the join would hang.
  g_main_context_invoke(
      s.context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      s.loop);
  s.thread.join();
  g_main_loop_unref(s.loop);
  g_main_context_unref(s.context);
}

GDBusConnection* BusService::connection() const { return state_->connection; }

void BusService::emit(const std::string& signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(state_->connection, nullptr, state_->path.c_str(), state_->interface.c_str(),
                                signal.c_str(), parameters, nullptr);
  // Emitting only queues the message; the flush blocks until it is written.
  g_dbus_connection_flush_sync(state_->connection, nullptr, nullptr);
}

}  // namespace e2e
