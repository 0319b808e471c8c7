#pragma once
// Calls of a running agent host's actions over the session bus
// (org.gtk.Actions at /app/ombrix/desktop of app.ombrix.desktop), for the
// command line and for a window beside the host. Glue: *_gio.cpp only.

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/gobject_ptr.h"

namespace ombrix::host::bus {

// A host answers from its main loop; one whose loop is busy (a window
// starting) answers within this, or the caller gives up.
inline constexpr std::chrono::milliseconds kCallTimeout{10'000};

// No agent host owns the application's name on this bus.
struct NotRunning {};

// The process that owns the application's name, when it runs as this user:
// its unique name, to which every call then goes, so that a name taken over
// meanwhile is not asked instead. A session bus may admit other users; a host
// of theirs is never reached (the reason is the error).
struct Owner {
  std::string unique_name;
};
[[nodiscard]] std::variant<Owner, NotRunning, std::string> host_owner(GDBusConnection* connection);

// The session bus; null, and the reason in `error`, without one.
[[nodiscard]] platform::GObjectPtr<GDBusConnection> session_bus(std::string& error);

// The states of the host's actions (a{sv}: action name to state; stateless
// actions have none).
[[nodiscard]] std::variant<platform::GVariantPtr, NotRunning, std::string> action_states(
    GDBusConnection* connection);
// The same, of the host `owner` found already (no second look at who owns the name).
[[nodiscard]] std::variant<platform::GVariantPtr, NotRunning, std::string> action_states(
    GDBusConnection* connection, const Owner& owner);
// Activates `action` (no parameter); nothing when done.
[[nodiscard]] std::variant<std::monostate, NotRunning, std::string> activate(GDBusConnection* connection,
                                                                             std::string_view action);
// Asks for `action`'s state to become `value` (floating reference taken).
[[nodiscard]] std::variant<std::monostate, NotRunning, std::string> set_state(GDBusConnection* connection,
                                                                              std::string_view action,
                                                                              GVariant* value);

}  // namespace ombrix::host::bus
