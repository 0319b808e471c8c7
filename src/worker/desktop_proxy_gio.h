#pragma once
// The desktop's proxy settings through GLib's default proxy resolver. Defined
// in desktop_proxy_gio.cpp (links GIO); the interface is plain C++.

#include <memory>

#include "worker/desktop_proxy.h"

namespace ombrix::worker {

// Call on the thread whose main loop runs GLib's default main context (the
// GUI thread, the background host's loop): the resolver and the settings it
// reads report their changes there. Without a main loop (`--status`) the
// answers are read once, which is all a one-shot needs.
[[nodiscard]] std::shared_ptr<DesktopProxy> open_desktop_proxy();

}  // namespace ombrix::worker
