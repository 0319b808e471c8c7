#pragma once
// Start at login where the program runs sandboxed (Flatpak): the sandbox
// cannot write the desktop's autostart folder, so the desktop portal's
// Background interface (org.freedesktop.portal.Background.RequestBackground,
// with "autostart" and "commandline") keeps the entry, after asking the
// person if the desktop wants to. Glue over GDBus.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace ombrix::host {

// A person may take a while to answer the portal's question; after this the
// request is given up (the portal's answer, should it come, is not heard).
inline constexpr std::chrono::minutes kPortalAnswerLimit{10};

// Whether this process runs in a Flatpak sandbox.
[[nodiscard]] bool sandboxed();

// Asks the portal on `connection` to start `commandline` at login (or no
// longer, when `autostart` is false). `done` runs on the main context with
// what the portal granted, or nothing when it refused, failed or gave no
// answer in time.
void request_background(GDBusConnection* connection, bool autostart, const std::vector<std::string>& commandline,
                        std::function<void(std::optional<bool> autostart)> done);

}  // namespace ombrix::host
