#pragma once
// End-to-end harness for the real program: a private X server (Xvfb), or,
// with OMBRIX_GUI_DISPLAY=wayland in the tests' environment, a private Weston
// compositor nested in it (its x11 back end, which gives a seat with a real
// keyboard) with the program speaking only Wayland; a private D-Bus session
// bus with the accessibility bus behind it, a temporary HOME with XDG config
// and data directories and a user-dirs.dirs naming a download folder,
// recording stand-ins for xdg-open, xdg-mime and update-desktop-database on
// PATH, and the development service on a kernel-chosen loopback port. The
// system bus is none at all (an address where nothing listens), so that no
// test ever reaches the machine's own logind or NetworkManager; a test that
// plays those starts a private bus of its own in its place.
//
// Tests observe pages through the service: the web app's pages POST what they
// see to /test/report (reports()). They drive the window as a person or a
// screen reader does, never at a pixel: keys go to the focused window through
// xdotool (under Weston, through Weston's own window, which hands them to the
// window it focused), and menus and buttons are chosen through the
// accessibility interface (AT-SPI), which works alike on both display
// servers. A window is named by a string that the harness's own methods
// understand. Everything started here is torn down (whole process groups)
// when the harness goes away.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_service.h"

namespace e2e {

using namespace std::chrono_literals;

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// How long a test waits for what it expects to see. Generous, so that a
// loaded machine passes too: only a failing test waits it out.
inline constexpr std::chrono::milliseconds kPatience = 60s;

// Polls `condition` every 50 ms until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience);

// A child process in a process group of its own; killed with its group and
// reaped when the handle goes away.
class Child {
 public:
  Child() = default;
  Child(pid_t pid, std::filesystem::path stderr_file) : pid_(pid), stderr_file_(std::move(stderr_file)) {}
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // The exit status once the process has ended (128 + signal when killed);
  // nullopt if it is still running after `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // Everything the process wrote to standard error so far.
  [[nodiscard]] std::string stderr_text() const;
  // Kills the whole group and reaps the process.
  void kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path stderr_file_;
};

// The environment of a person who reads `language` (LANGUAGE): the tests'
// own English locale, since the C library ignores LANGUAGE under C and, from
// Debian 13 on, under C.UTF-8 too, and a fresh system has no other locale.
std::map<std::string, std::optional<std::string>> in_language(const std::string& language);

enum class DisplayServer { x11, wayland };

// The display server the GUI tests run under (OMBRIX_GUI_DISPLAY).
DisplayServer display_server();

class GuiHarness {
 public:
  GuiHarness();
  ~GuiHarness();
  GuiHarness(const GuiHarness&) = delete;
  GuiHarness& operator=(const GuiHarness&) = delete;

  devservice::DevService& service() { return *service_; }
  // Replaces the service by a fresh one on the same port (for a service that
  // was down and comes back); the request record starts empty.
  void restart_service();
  void stop_service();

  [[nodiscard]] const std::filesystem::path& home() const { return home_; }
  // The private session bus's address, for services that a test plays on it.
  [[nodiscard]] const std::string& bus_address() const { return bus_address_; }
  // Starts a private bus that programs launched from now on take for the
  // system bus (DBUS_SYSTEM_BUS_ADDRESS); its address, for the stand-ins.
  const std::string& start_system_bus();
  [[nodiscard]] std::filesystem::path config_dir() const;  // the program's, under XDG_CONFIG_HOME
  [[nodiscard]] std::filesystem::path data_dir() const;    // the program's, under XDG_DATA_HOME
  [[nodiscard]] std::filesystem::path download_dir() const;

  // Starts the program with OMBRIX_URL set to the service (unless `env`
  // overrides it; a nullopt value unsets a variable).
  Child launch(const std::vector<std::string>& args = {},
               const std::map<std::string, std::optional<std::string>>& env = {});

  // The program's visible top-level window, waiting for it to appear.
  [[nodiscard]] std::optional<std::string> main_window(const Child& program, std::chrono::milliseconds timeout = kPatience);
  // How many top-level windows of the program are visible now.
  [[nodiscard]] size_t visible_windows(const Child& program);
  // Runs xdotool on the private display with these arguments; its output.
  // Under Weston it sees only Weston's own window, not the program's.
  std::string xdotool(const std::vector<std::string>& args);
  // Runs xprop on the private display (X11 only) with these arguments; its output.
  std::string xprop(const std::vector<std::string>& args);
  // Under Weston: the app id of the program's top-level window, as Weston's
  // scene graph names it; empty when it has no such window.
  std::string wayland_app_id(const Child& program);
  // Sends keys (xdotool syntax, for example "ctrl+r", several separated by
  // spaces: "h i space t h e r e") to `window` once it
  // has the keyboard focus: given by the X server on X11; under Weston,
  // which focuses each new window itself, awaited through the accessibility
  // interface. Nothing is clicked, so nothing depends on where it is drawn.
  void press(const std::string& window, const std::string& keys);
  // Asks the window to close as a user would: as a window manager does
  // (WM_DELETE_WINDOW) on X11; under Weston with its title bar's close
  // button, pressed through the accessibility interface.
  void close(const std::string& window);
  // Chooses a menu entry through the accessibility interface, as a screen
  // reader does: {"View", "Reload"} is View > Reload. The toolkit writes
  // warnings of its own on the program's standard error when it does.
  void choose(const Child& program, const std::vector<std::string>& entries);
  // Runs the AT-SPI helper (tests/e2e/a11y_tool) on the program's tree with
  // these arguments: its exit status and output.
  struct A11y {
    int status = 2;
    std::string out;
  };
  A11y a11y(const Child& program, const std::vector<std::string>& args);
  // Opens the page's context menu with the menu key (Shift+F10), as for the
  // element with the keyboard focus, and returns its entries as a screen
  // reader reads them; empty when none opened.
  std::vector<std::string> open_context_menu(const Child& program, const std::string& window);
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // On X11 the window's own geometry. Under Weston that of its surface as
  // the compositor placed it, client-side shadows included, so only
  // comparisons between two readings there mean something.
  [[nodiscard]] std::optional<Geometry> geometry(const std::string& window);

  // The JSON bodies that pages posted to /test/report, oldest first, of one
  // kind ("load", "copy", …) or of every kind.
  [[nodiscard]] std::vector<nlohmann::json> reports(const std::string& kind = "") const;
  // Waits until at least `count` reports of `kind` have arrived.
  bool wait_reports(const std::string& kind, size_t count, std::chrono::milliseconds timeout = kPatience) const;
  // Lines recorded by the stand-in `tool` (one per call: its arguments
  // separated by spaces).
  [[nodiscard]] std::vector<std::string> tool_calls(const std::string& tool) const;
  // The directory of the stand-ins, first on the programs' PATH. The real
  // tools may follow it there: a test that needs a tool missing launches with
  // PATH set to this directory alone.
  [[nodiscard]] const std::filesystem::path& stand_in_dir() const { return stubs_; }
  void remove_stand_in(const std::string& tool);
  // Makes the stand-in for `tool` run the real tool after recording the call,
  // for tests that need the tool's effect; throws when there is none on PATH.
  void pass_stand_in_through(const std::string& tool);

  // Starts another program (a window manager, a second copy of ours) with the
  // harness environment plus `env`; its standard output goes to `out_file`
  // when one is given.
  Child start(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env = {},
              const std::filesystem::path& out_file = {});

 private:
  A11y a11y(pid_t pid, const std::vector<std::string>& args);
  // A stand-in that records its arguments, then runs the shell line `then`.
  void write_stand_in(const std::string& tool, const std::string& then);
  // Runs a helper to completion with the harness environment; its stdout.
  std::string run_helper(const std::vector<std::string>& argv, int* status = nullptr);
  // The environment of helpers; the program's (`for_program`) has no X
  // display under Weston, so that it cannot fall back to X11.
  std::vector<std::string> environment(const std::map<std::string, std::optional<std::string>>& overrides,
                                       bool for_program = false) const;
  // Weston's view of the scene: one entry per top-level surface.
  struct Surface {
    pid_t pid = 0;
    Geometry geometry;
    std::string app_id;
  };
  std::vector<Surface> wayland_surfaces();
  void start_weston();

  std::filesystem::path root_;
  std::filesystem::path home_;
  std::filesystem::path stubs_;
  std::filesystem::path calls_;
  std::string display_;
  std::string bus_address_;
  std::string system_bus_address_;
  DisplayServer server_ = DisplayServer::x11;
  Child xvfb_;
  Child weston_;
  Child bus_;
  Child system_bus_;
  std::unique_ptr<devservice::DevService> service_;
  int port_ = 0;
  int launches_ = 0;
};

}  // namespace e2e
