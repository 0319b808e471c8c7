#pragma once
// Test support: a D-Bus session bus of the test's own (dbus-daemon), made the
// process's session bus while it lives, and a connection to it on which a
// test plays a desktop service.

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

extern char** environ;

namespace ombrix::testing {

class PrivateBus {
 public:
  // A session bus as dbus-daemon --session makes it, or as `config_file` says.
  explicit PrivateBus(const std::string& config_file = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string config = config_file.empty() ? "--session" : "--config-file=" + config_file;
    char* argv[] = {const_cast<char*>("dbus-daemon"), config.data(), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address=3"), nullptr};
    const int rc = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start dbus-daemon");
    }
    // The address line, within a minute and 4 KiB: a daemon that says
    // nothing fails the test rather than holding it.
    char c = 0;
    pollfd readable{fds[0], POLLIN, 0};
    while (address_.size() < 4096 && ::poll(&readable, 1, 60'000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
      address_ += c;
    }
    ::close(fds[0]);
    if (address_.empty() || c != '\n') {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      throw std::runtime_error("dbus-daemon gave no address");
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    // SIGKILL, which it cannot miss: a missed SIGTERM would hold the test.
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  [[nodiscard]] const std::string& address() const { return address_; }

  // A new connection to the bus, dispatching in the thread-default main context.
  [[nodiscard]] GDBusConnection* connect() const {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot connect to the private bus: " + message);
    }
    return connection;
  }

  // Takes `name` on `connection`; throws when it cannot.
  static void own(GDBusConnection* connection, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 owned = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &owned);
      g_variant_unref(reply);
    }
    if (owned != 1) throw std::runtime_error(std::string("cannot own ") + name);
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Runs the default main context until `done` holds, at most `limit`.
template <typename Condition>
bool iterate_until(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// One call from `connection` to the bus and its answer, dispatched on the
// default main context. The bus keeps each connection's messages in order,
// so whatever reached `connection` before the answer has been handled too.
[[nodiscard]] inline bool round_trip(GDBusConnection* connection) {
  bool answered = false;
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                         nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                           if (answer != nullptr) g_variant_unref(answer);
                           *static_cast<bool*>(data) = true;
                         },
                         &answered);
  return iterate_until([&] { return answered; });
}

}  // namespace ombrix::testing
