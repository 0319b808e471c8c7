#pragma once
// A web-view application over GTK and WebKitGTK: the facilities are assembled
// with ApplicationBuilder in a fixed order, built once the toolkit is up, and
// Application then runs the GUI loop, calling the setup hook once when the loop
// is ready. What the program's own handlers need they get as arguments from
// whoever wires them; the application holds no state of theirs.
// Thread contract: Application lives on the GUI thread; invoke() may be used
// from any thread, everything else only on the GUI thread.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gui/deep_link_events.h"
#include "gui/local_pages.h"
#include "gui/menu.h"
#include "gui/single_instance.h"
#include "gui/web_window.h"

typedef struct _GActionGroup GActionGroup;

namespace ombrix::gui {

class Application;
class WindowPersistence;

// Returns an error text, or nothing on success.
using SetupHook = std::function<std::optional<std::string>(Application& app)>;
// A later launch's command line (program path first), working directory and
// activation, handed over to this process; runs on the GUI thread. A window
// brought to the front for it is presented with that activation.
using LaterLaunchHandler =
    std::function<void(Application& app, std::vector<std::string> argv, std::string cwd, Activation activation)>;
// Why later launches cannot reach this process (no session bus, say).
using SingleInstanceUnavailable = std::function<void(std::string_view reason)>;

class Application {
 public:
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Creates, shows and starts loading a window; its saved geometry, if any, is
  // applied first. The first window is presented with the launch's own
  // activation, a later one with `activation`. Each window has a web context
  // of its own, which goes with it: once it closes, WebKit's processes end.
  // Fails when the label is already taken by an open window.
  [[nodiscard]] std::variant<WebWindow*, std::string> create_window(WebWindowConfig config,
                                                                    const Activation& activation = {});
  // The open window with this label, or null.
  [[nodiscard]] WebWindow* window(std::string_view label) const;

  // The deep-link facility, or null when it was not registered.
  [[nodiscard]] DeepLinkEvents* deep_links() const { return deep_links_.get(); }

  // Runs `task` on the GUI thread: at once when called there, else soon after.
  void invoke(std::function<void()> task);

  // The open windows and every window created from now on get `group`'s
  // actions under `prefix` ("host" makes "host.pause" of the action "pause");
  // `group` outlives them. Menu entries that name them wait for them.
  void insert_action_group(std::string prefix, GActionGroup* group);
  // What happens when the last open window has closed (its geometry saved);
  // by default the loop ends.
  void on_last_window_closed(std::function<void()> handler);
  // Ends the loop: run() returns.
  void quit();

  // Runs the GUI loop until the last window closes or SIGTERM, SIGINT or SIGHUP
  // arrives, then saves the window geometry. The result is the loop's exit
  // status, or the setup hook's error (the loop then stops at once).
  [[nodiscard]] std::variant<int, std::string> run();

 private:
  friend class ApplicationBuilder;
  Application() = default;
  void window_closed();

  std::unique_ptr<SingleInstance> single_instance_;
  std::unique_ptr<DeepLinkEvents> deep_links_;
  std::unique_ptr<LocalPages> local_pages_;
  std::unique_ptr<WindowPersistence> persistence_;
  std::optional<Menu> menu_;
  SetupHook setup_;
  std::optional<std::string> web_storage_;
  std::optional<std::string> setup_error_;
  Activation launch_activation_;  // this launch's, spent on the first window
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;  // GUI thread only
  std::vector<std::pair<std::string, GActionGroup*>> action_groups_;
  std::function<void()> on_last_window_closed_;
};

class ApplicationBuilder {
 public:
  // Facilities, each registered once. The order in which the caller registers
  // them is the order in which build() initialises them.
  //
  // Single instance comes first: a later launch hands `argv`, `cwd` and the
  // activation in its environment over to the owner of `address` and stops
  // there, before the toolkit starts. Without a session bus, or with the name
  // squatted, the program runs on its own and `unavailable` hears why.
  ApplicationBuilder& single_instance(BusAddress address, std::vector<std::string> argv, std::string cwd,
                                      LaterLaunchHandler on_later_launch, SingleInstanceUnavailable unavailable);
  // `launch_link` is the deep link of this process's command line, if any.
  ApplicationBuilder& deep_links(std::optional<std::string> launch_link);
  ApplicationBuilder& local_pages(LocalPages pages);
  ApplicationBuilder& window_geometry(std::filesystem::path file);
  // The menu bar of every window; its entries name actions of the window
  // ("win.…") and of the groups given with insert_action_group.
  ApplicationBuilder& menu(Menu menu);
  ApplicationBuilder& setup(SetupHook hook);
  // WebKit keeps the pages' storage in $XDG_DATA_HOME/`folder` and its cache
  // in $XDG_CACHE_HOME/`folder`; without this call, in folders named after
  // the program (g_get_prgname).
  ApplicationBuilder& web_storage(std::string folder);

  // Hears each step of build() as it is done ("single instance claimed",
  // "toolkit started"), for a trace of the start-up.
  ApplicationBuilder& progress(std::function<void(std::string_view step)> hear);

  // Starts the toolkit (this needs the display) and initialises the
  // facilities. The error text says what failed. HandedOver: this is
  // a later launch whose command line the running copy took; it should end
  // with status 0.
  [[nodiscard]] std::variant<std::unique_ptr<Application>, HandedOver, std::string> build();

 private:
  struct SingleInstanceSettings {
    BusAddress address;
    std::vector<std::string> argv;
    std::string cwd;
    LaterLaunchHandler on_later_launch;
    SingleInstanceUnavailable unavailable;
  };
  std::optional<SingleInstanceSettings> single_instance_;
  std::optional<std::optional<std::string>> deep_links_;
  std::optional<LocalPages> local_pages_;
  std::optional<std::filesystem::path> window_geometry_;
  std::optional<Menu> menu_;
  SetupHook setup_;
  std::optional<std::string> web_storage_;
  std::function<void(std::string_view)> progress_;
};

}  // namespace ombrix::gui
