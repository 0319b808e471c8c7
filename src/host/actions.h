#pragma once
// The agent host's actions: one name for each command, exported on the session
// bus as the actions of the application app.ombrix.desktop (org.gtk.Actions at
// /app/ombrix/desktop). Every door — the window's menu and keys, the status
// icon, a notification, the desktop entry's actions, the command line and
// `gapplication action app.ombrix.desktop …` — only activates them, or sets
// their state; each has one implementation, in the agent host.

#include <string_view>

namespace ombrix::host::actions {

// Shows the window: brings the open one to the front, or opens one.
inline constexpr std::string_view kShowWindow = "show-window";
// Boolean state: no new claims while true; a claim under way finishes and a
// job it brings runs to its end.
inline constexpr std::string_view kPause = "pause";
// Boolean state: the program goes on taking jobs when its window closes.
inline constexpr std::string_view kKeepTakingJobs = "keep-taking-jobs";
// Boolean state: the program starts in the background when the person logs in
// (whether the autostart entry is there, or what the Background portal granted).
inline constexpr std::string_view kStartAtLogin = "start-at-login";
// Ends the program in order: the running job ended, its workspace removed,
// the window's geometry saved.
inline constexpr std::string_view kQuit = "quit";

// For a window beside the agent host: look for the agent tools again now, and
// read agents.json again after the window wrote a pairing into it (no token
// ever travels on the bus).
inline constexpr std::string_view kDetect = "detect";
inline constexpr std::string_view kPairingChanged = "pairing-changed";

// Read-only states (disabled actions), for `--status`: whether a window is
// open (b), and the job that runs (a{sv}: "engine" (s) and "started" (x, Unix
// seconds); empty while none runs).
inline constexpr std::string_view kWindow = "window";
inline constexpr std::string_view kJob = "job";
// Read-only, for a window that would work beside the host: the service
// origin (s) the host works for; a window of another origin does not attach,
// so that no pairing made with one service reaches another.
inline constexpr std::string_view kOrigin = "origin";

}  // namespace ombrix::host::actions
