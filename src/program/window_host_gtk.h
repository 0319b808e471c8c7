#pragma once
// The window program's agent host, and what the window's comings and goings
// do with it. When no agent host runs on the session bus, this process runs
// one (as it always did); otherwise the window works beside the one that
// runs, through its actions on the bus — if that one is this user's and works
// for the same service; if not, this process runs a host of its own that
// other processes cannot reach. When the window closes:
//   - with the host here and keep-taking-jobs off, the program ends as it
//     always did (the job ended, its workspace removed, geometry saved);
//   - with the host here and keep-taking-jobs on, the window and its web
//     context go (so WebKit's processes end), claims are held until the
//     worker is idle, and then this process becomes `ombrix-desktop
//     --background` in place (exec keeps its pid, output and process group);
//     a window asked for meanwhile opens here again and lifts the hold;
//     what the host held only in memory goes across the exec, and without
//     a way to carry it the process stays as it is;
//   - beside another host, this process ends, quitting the host too when
//     keep-taking-jobs is off.
// GUI thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "gui/activation.h"
#include "host/agent_host.h"
#include "host/attached_host.h"
#include "window/window_context.h"

namespace ombrix::gui {
class Application;
}  // namespace ombrix::gui

namespace ombrix::program {

class LinkToHost;

class WindowHost {
 public:
  WindowHost(std::shared_ptr<window::WindowContext> context, host::HostPlace place);

  // The setup hook's part: opens the main window, then (on idle) starts or
  // reaches the agent host and gives the window its actions as "host.…";
  // the worker starts once the web app has loaded. The error says why there
  // is no window.
  [[nodiscard]] std::optional<std::string> start(gui::Application& app);
  // Show Window, and a later launch: the window to the front, or a new one.
  void show_window(const gui::Activation& activation);
  // After the loop: the orderly end of a host that runs here.
  void stop();

 private:
  std::optional<std::string> open_window(const gui::Activation& activation);
  // Starts or reaches the agent host, once; ends the program when a host of
  // another process runs but cannot be reached.
  void place_host();
  void start_worker();
  void last_window_closed();
  // Replaces this process by the background host; ends the loop if it cannot.
  void become_background();

  std::shared_ptr<window::WindowContext> context_;
  host::HostPlace place_;
  gui::Application* app_ = nullptr;
  std::unique_ptr<host::AgentHost> host_;         // the host runs here, or
  std::unique_ptr<host::AttachedHost> attached_;  // in another process
  std::shared_ptr<LinkToHost> link_;              // the window's, made before the host is placed
  std::shared_ptr<host::AgentLink> placed_link_;  // the placed host's own
};

}  // namespace ombrix::program
