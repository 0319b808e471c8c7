#pragma once
// Where the desktop portal answers on the session bus: one object under one
// name, whose interfaces (Settings, OpenURI, Background, …) the program asks.

namespace ombrix::platform {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

}  // namespace ombrix::platform
