#pragma once
// What this program is called and how the desktop knows it. Each value is
// defined here once; the generic layers below the program get them passed in.

#include <string_view>

namespace ombrix::product {

inline constexpr std::string_view kProductName = "ombrix";
inline constexpr std::string_view kVersion = "0.3.0";
inline constexpr std::string_view kPackageName = "ombrix-desktop";
inline constexpr std::string_view kDescription = "ombrix for the desktop";

// Reverse-domain identifier; names the configuration and data directories.
inline constexpr std::string_view kAppId = "app.ombrix.desktop";

// The display-free program (the command line and the agent host) executes this
// one, installed beside it or in libexec, to open a window; it tells the window
// its own path in kLauncherVariable (read and removed by the window at start).
inline constexpr std::string_view kWindowProgramName = "ombrix-desktop-window";
inline constexpr std::string_view kLibexecFolder = "ombrix-desktop";
inline constexpr std::string_view kLauncherVariable = "OMBRIX_DESKTOP_LAUNCHER";

// The agent host's application on the session bus: kAppId as its name, its
// actions (org.gtk.Actions) at this path.
inline constexpr std::string_view kHostObjectPath = "/app/ombrix/desktop";

inline constexpr std::string_view kSingleInstanceBusName = "app.ombrix.desktop.SingleInstance";
inline constexpr std::string_view kSingleInstanceObjectPath = "/app/ombrix/desktop/SingleInstance";

// The service the program talks to when OMBRIX_URL does not name another.
inline constexpr std::string_view kDefaultOrigin = "https://ombrix.app";
// The environment variable that names another service origin.
inline constexpr std::string_view kOriginVariable = "OMBRIX_URL";

// The local pages are served from this scheme, at kLocalPagesBase + file name.
inline constexpr std::string_view kLocalScheme = "ombrix-local";
inline constexpr std::string_view kLocalPagesBase = "ombrix-local://localhost/";
inline constexpr std::string_view kLocalPagesAltHost = "ombrix-local.localhost";

inline constexpr std::string_view kDeepLinkScheme = "ombrix";
inline constexpr std::string_view kSchemeHandlerDesktopFile = "ombrix-desktop-handler.desktop";

}  // namespace ombrix::product
