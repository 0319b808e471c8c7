#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app_area.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

constexpr auto kHelperStartTimeout = 20s;
constexpr const char* kWaylandSocket = "wayland-ombrix";
// How a window is named under Weston, where xdotool cannot see it: by the
// process that owns it.
constexpr std::string_view kWaylandWindow = "wayland:";

void write_file(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read |
                                                                               fs::perms::owner_write) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, perms);
}

// Starts `argv` in a process group of its own with `env`. Standard input is
// /dev/null; standard output goes to `out_fd` (or /dev/null), standard error to
// `err_file` (or /dev/null); `extra_fd`, when given, becomes descriptor 3.
// Every other descriptor is closed in the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd,
            const fs::path& err_file, int extra_fd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_file.empty() ? "/dev/null" : err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, extra_fd >= 0 ? 4 : 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

// Reads one line from `fd`, waiting at most `timeout` in total.
std::string read_line(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) throw std::runtime_error("a helper did not say where it listens");
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) throw std::runtime_error("a helper ended before saying where it listens");
    if (c == '\n') return line;
    line += c;
  }
}

// Starts a helper that writes its address as one line on descriptor 3.
std::pair<Child, std::string> start_announcing(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& env) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = spawn(argv, env, -1, {}, fds[1]);
  ::close(fds[1]);
  Child child(pid, {});
  std::string line;
  try {
    line = read_line(fds[0], kHelperStartTimeout);
  } catch (...) {
    ::close(fds[0]);
    throw;
  }
  ::close(fds[0]);
  return {std::move(child), line};
}

}  // namespace

std::map<std::string, std::optional<std::string>> in_language(const std::string& language) {
  return {{"LANGUAGE", language}, {"LANG", "en_US.UTF-8"}, {"LOCPATH", OMBRIX_TEST_LOCALE_DIR}};
}

DisplayServer display_server() {
  const char* name = std::getenv("OMBRIX_GUI_DISPLAY");
  return name != nullptr && std::string_view(name) == "wayland" ? DisplayServer::wayland : DisplayServer::x11;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

Child::~Child() { kill(); }

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_), stderr_file_(std::move(other.stderr_file_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = std::exchange(other.pid_, -1);
    status_ = other.status_;
    stderr_file_ = std::move(other.stderr_file_);
  }
  return *this;
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds timeout) {
  if (status_ || pid_ < 0) return status_;
  eventually(
      [&] {
        int raw = 0;
        pid_t r = ::waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
          status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
          return true;
        }
        return r < 0 && errno != EINTR;
      },
      timeout);
  return status_;
}

std::string Child::stderr_text() const { return stderr_file_.empty() ? std::string() : read_file(stderr_file_); }

void Child::kill() {
  if (pid_ < 0) return;
  // The group also holds what the child started itself (WebKit's helpers).
  ::kill(-pid_, SIGKILL);
  if (!status_) {
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  pid_ = -1;
}

GuiHarness::GuiHarness() : server_(display_server()) {
  std::string pattern = (fs::temp_directory_path() / "ombrix-gui-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  home_ = root_ / "home";
  stubs_ = root_ / "bin";
  calls_ = root_ / "calls";
  for (const auto& dir : {home_ / ".config", home_ / ".local/share", home_ / ".cache", home_ / "Downloads",
                          root_ / "runtime", stubs_, calls_}) {
    fs::create_directories(dir);
  }
  fs::permissions(root_ / "runtime", fs::perms::owner_all);
  write_file(home_ / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  for (const char* tool : {"xdg-open", "xdg-mime", "update-desktop-database"}) write_stand_in(tool, "exit 0");

  auto [xvfb, display] = start_announcing(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"}, environment({}));
  xvfb_ = std::move(xvfb);
  display_ = ":" + display;
  auto [bus, address] =
      start_announcing({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, environment({}));
  bus_ = std::move(bus);
  bus_address_ = address;
  system_bus_address_ = "unix:path=" + (root_ / "no-system-bus").string();
  if (server_ == DisplayServer::wayland) start_weston();

  service_ = std::make_unique<devservice::DevService>();
  if (!service_->start()) throw std::runtime_error("the development service cannot listen");
  port_ = service_->port();
}

GuiHarness::~GuiHarness() {
  if (service_) service_->stop();
  bus_.kill();
  system_bus_.kill();
  weston_.kill();
  xvfb_.kill();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void GuiHarness::start_weston() {
  // Headless Weston has no seat, so no key could reach a window; its x11 back
  // end, nested in the private X server, has one. Its own configuration, not
  // the user's: no panel (nothing with launchers beside the program's
  // window), no animations (a window is where it is once mapped), and a
  // desktop shell that gives each new window the keyboard focus.
  const fs::path config = root_ / "weston.ini";
  write_file(config,
             "[core]\nidle-time=0\n"
             "[shell]\npanel-position=none\nlocking=false\nanimation=none\nclose-animation=none\n"
             "startup-animation=none\nfocus-animation=none\nbackground-color=0xff202020\n");
  const fs::path log = root_ / "weston.log";
  weston_ = Child(spawn({"weston", "--backend=x11-backend.so", std::string("--socket=") + kWaylandSocket,
                         "--width=1600", "--height=1000", "--config=" + config.string(), "--debug"},
                        environment({}), -1, log),
                  log);
  if (!eventually([&] { return fs::exists(root_ / "runtime" / kWaylandSocket); }, kHelperStartTimeout)) {
    throw std::runtime_error("weston did not start: " + read_file(log));
  }
  if (!eventually([&] { return !xdotool({"search", "--class", "weston"}).empty(); }, kHelperStartTimeout)) {
    throw std::runtime_error("weston's window did not appear");
  }
}

std::vector<GuiHarness::Surface> GuiHarness::wayland_surfaces() {
  // The scene graph lists each view as "View N (role xdg_toplevel, PID P,
  // surface ID S, top-level window 'TITLE' of APP_ID, 0x…):" followed by
  // "position: (x1, y1) -> (x2, y2)", the surface with its client-side
  // shadows, and, for the toolkit's windows, "[opaque: (x1, y1) -> (x2, y2)]",
  // the window itself, title bar included.
  std::istringstream lines(run_helper({"timeout", "5", "weston-debug", "scene-graph"}));
  std::vector<Surface> surfaces;
  bool toplevel = false;
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view kToplevel = "(role xdg_toplevel, PID ";
    if (auto at = line.find(kToplevel); at != std::string::npos) {
      Surface surface{static_cast<pid_t>(std::atoi(line.c_str() + at + kToplevel.size())), {}, {}};
      const size_t of = line.rfind(" of ");
      const size_t end = line.rfind(", 0x");
      if (of != std::string::npos && end != std::string::npos && end > of) {
        surface.app_id = line.substr(of + 4, end - of - 4);
      }
      surfaces.push_back(std::move(surface));
      toplevel = true;
      continue;
    }
    if (line.find("View ") != std::string::npos) toplevel = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (toplevel && (std::sscanf(line.c_str(), " position: (%d, %d) -> (%d, %d)", &x1, &y1, &x2, &y2) == 4 ||
                     std::sscanf(line.c_str(), " [opaque: (%d, %d) -> (%d, %d)]", &x1, &y1, &x2, &y2) == 4)) {
      surfaces.back().geometry = Geometry{x1, y1, x2 - x1, y2 - y1};
    }
  }
  return surfaces;
}

void GuiHarness::stop_service() {
  if (service_) service_->stop();
  service_.reset();
}

void GuiHarness::restart_service() {
  stop_service();
  service_ = std::make_unique<devservice::DevService>();
  if (!service_->start("127.0.0.1", port_)) throw std::runtime_error("the service cannot listen again");
}

const std::string& GuiHarness::start_system_bus() {
  auto [bus, address] =
      start_announcing({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, environment({}));
  system_bus_ = std::move(bus);
  system_bus_address_ = address;
  return system_bus_address_;
}

fs::path GuiHarness::config_dir() const { return home_ / ".config/app.ombrix.desktop"; }
fs::path GuiHarness::data_dir() const { return home_ / ".local/share/app.ombrix.desktop"; }
fs::path GuiHarness::download_dir() const { return home_ / "Downloads"; }

std::vector<std::string> GuiHarness::environment(
    const std::map<std::string, std::optional<std::string>>& overrides, bool for_program) const {
  const char* path = std::getenv("PATH");
  std::map<std::string, std::optional<std::string>> env = {
      {"PATH", stubs_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
      {"HOME", home_.string()},
      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
      {"XDG_DATA_HOME", (home_ / ".local/share").string()},
      {"XDG_CACHE_HOME", (home_ / ".cache").string()},
      {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
      {"LANG", "C.UTF-8"},
      {"GDK_BACKEND", "x11"},
  };
  if (!display_.empty()) env["DISPLAY"] = display_;
  if (server_ == DisplayServer::wayland) {
    env["WAYLAND_DISPLAY"] = kWaylandSocket;
    env["GDK_BACKEND"] = "wayland";
    if (for_program) env.erase("DISPLAY");
  }
  if (!bus_address_.empty()) env["DBUS_SESSION_BUS_ADDRESS"] = bus_address_;
  if (!system_bus_address_.empty()) env["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus_address_;
  if (service_) env["OMBRIX_URL"] = service_->origin();
  for (const auto& [name, value] : overrides) env[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : env) {
    if (value) out.push_back(name + "=" + *value);
  }
  return out;
}

Child GuiHarness::launch(const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env) {
  std::vector<std::string> argv = {OMBRIX_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  const fs::path err = root_ / ("program-" + std::to_string(++launches_) + ".stderr");
  pid_t pid = spawn(argv, environment(env, true), -1, err);
  return Child(pid, err);
}

Child GuiHarness::start(const std::vector<std::string>& argv,
                        const std::map<std::string, std::optional<std::string>>& env, const fs::path& out_file) {
  const fs::path err = root_ / ("helper-" + std::to_string(++launches_) + ".stderr");
  int out_fd = -1;
  if (!out_file.empty()) {
    out_fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out_fd < 0) throw std::runtime_error("cannot open " + out_file.string());
  }
  pid_t pid = -1;
  try {
    pid = spawn(argv, environment(env), out_fd, err);
  } catch (...) {
    if (out_fd >= 0) ::close(out_fd);
    throw;
  }
  if (out_fd >= 0) ::close(out_fd);
  return Child(pid, err);
}

std::string GuiHarness::run_helper(const std::vector<std::string>& argv, int* status) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = spawn(argv, environment({}), fds[1], {});
  ::close(fds[1]);
  // A helper that waits for something that never comes (xdotool's --sync for
  // a focus that is not given, say) is ended with its group, so that a test
  // fails instead of hanging.
  Child helper(pid, {});
  std::string out;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      helper.kill();
      ::close(fds[0]);
      throw std::runtime_error("a helper did not finish: " + argv[0]);
    }
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
    if (n > 0) out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  const std::optional<int> exit = helper.wait_exit(kPatience);
  if (!exit) throw std::runtime_error("a helper did not end: " + argv[0]);
  if (status != nullptr) *status = *exit;
  return out;
}

std::string GuiHarness::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_helper(argv);
}

std::string GuiHarness::xprop(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xprop"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_helper(argv);
}

std::string GuiHarness::wayland_app_id(const Child& program) {
  for (const Surface& surface : wayland_surfaces()) {
    if (surface.pid == program.pid() && !surface.app_id.empty()) return surface.app_id;
  }
  return {};
}

std::optional<std::string> GuiHarness::main_window(const Child& program, std::chrono::milliseconds timeout) {
  std::string found;
  if (server_ == DisplayServer::wayland) {
    if (!eventually([&] { return visible_windows(program) > 0; }, timeout)) return std::nullopt;
    return std::string(kWaylandWindow) + std::to_string(program.pid());
  }
  eventually(
      [&] {
        std::istringstream lines(xdotool({"search", "--onlyvisible", "--pid", std::to_string(program.pid())}));
        return static_cast<bool>(std::getline(lines, found)) && !found.empty();
      },
      timeout);
  if (found.empty()) return std::nullopt;
  return found;
}

size_t GuiHarness::visible_windows(const Child& program) {
  size_t count = 0;
  if (server_ == DisplayServer::wayland) {
    for (const Surface& surface : wayland_surfaces()) count += surface.pid == program.pid() ? 1 : 0;
    return count;
  }
  std::istringstream lines(xdotool({"search", "--onlyvisible", "--pid", std::to_string(program.pid())}));
  for (std::string line; std::getline(lines, line);) count += line.empty() ? 0 : 1;
  return count;
}

namespace {

pid_t wayland_pid(const std::string& window) { return std::atoi(window.c_str() + kWaylandWindow.size()); }

// Whether an accessible tree shows an open menu: a menu entry on screen.
bool menu_open(const std::string& tree) {
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    const size_t states = line.rfind('[');
    if (line.find("menu item \"") != std::string::npos && states != std::string::npos &&
        line.find("showing", states) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// xdotool takes each key of a sequence as an argument of its own.
void append_words(std::vector<std::string>& args, const std::string& words) {
  std::istringstream in(words);
  for (std::string word; in >> word;) args.push_back(word);
}

}  // namespace

GuiHarness::A11y GuiHarness::a11y(const Child& program, const std::vector<std::string>& args) {
  return a11y(program.pid(), args);
}

GuiHarness::A11y GuiHarness::a11y(pid_t pid, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {OMBRIX_A11Y_TOOL, std::to_string(pid)};
  argv.insert(argv.end(), args.begin(), args.end());
  A11y result;
  result.out = run_helper(argv, &result.status);
  return result;
}

void GuiHarness::press(const std::string& window, const std::string& keys) {
  if (window.starts_with(kWaylandWindow)) {
    // Weston focuses a new window once it is mapped, and one of its menus
    // while that is open (Weston 14 then takes the window's "active" state
    // away, where Weston 10 left it); the keys go to Weston's own X window,
    // which hands them to the focused surface. Wait until the program says
    // its window is the active one or shows an open menu, so that no key is
    // sent before the focus has arrived.
    const pid_t pid = wayland_pid(window);
    const bool active = eventually([&] {
      auto states = a11y(pid, {"states", "frame:"});
      return (states.status == 0 && states.out.find("active") != std::string::npos) ||
             menu_open(a11y(pid, {"tree"}).out);
    });
    if (!active) {
      throw std::runtime_error("the program's window never got the keyboard focus (keys: " + keys + ")\n" +
                               a11y(pid, {"tree"}).out);
    }
    std::vector<std::string> args = {"key", "--clearmodifiers"};
    append_words(args, keys);
    (void)xdotool(args);
    return;
  }
  std::vector<std::string> args = {"windowfocus", "--sync", window, "key", "--clearmodifiers"};
  append_words(args, keys);
  (void)xdotool(args);
}

void GuiHarness::close(const std::string& window) {
  if (window.starts_with(kWaylandWindow)) {
    (void)a11y(wayland_pid(window), {"do", "click", "push button:Close"});
    return;
  }
  (void)run_helper({"python3", std::string(OMBRIX_SOURCE_DIR) + "/tests/e2e/close_window.py", window});
}

void GuiHarness::choose(const Child& program, const std::vector<std::string>& entries) {
  // The entry is chosen with its menu closed, in one call, as a screen reader
  // does. (The toolkit then warns on the program's standard error as it
  // tidies up menus that were never open; opening each menu first swaps that
  // for a warning about a pop-up without an input event.)
  std::vector<std::string> args = {"do", "click", "menu bar:"};
  for (size_t i = 0; i < entries.size(); ++i) args.push_back((i + 1 < entries.size() ? "menu:" : ":") + entries[i]);
  const A11y done = a11y(program, args);
  if (done.status != 0) {
    throw std::runtime_error("no menu entry to choose: " + entries.back() + "\n" + a11y(program, {"tree"}).out);
  }
}

namespace {

// The entries of the context menu in an accessible tree: a pop-up window of
// its own beside the program's frame.
std::vector<std::string> context_menu_entries(const std::string& tree) {
  std::istringstream lines(tree);
  std::vector<std::string> entries;
  bool in_popup = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  ")) continue;
    if (!line.starts_with("   ")) in_popup = line.starts_with("  window ");
    constexpr std::string_view kItem = "menu item \"";
    const size_t at = line.find(kItem);
    if (in_popup && at != std::string::npos) {
      const size_t start = at + kItem.size();
      entries.push_back(line.substr(start, line.find('"', start) - start));
    }
  }
  return entries;
}

}  // namespace

std::vector<std::string> GuiHarness::open_context_menu(const Child& program, const std::string& window) {
  std::vector<std::string> entries;
  const auto shown = [&] {
    return eventually([&] {
      entries = context_menu_entries(a11y(program, {"tree"}).out);
      return !entries.empty();
    });
  };
  if (server_ == DisplayServer::x11) {
    press(window, "shift+F10");
    shown();
    return entries;
  }
  // Weston grants a pop-up only for the latest key press, so the key is held
  // until the menu is there, as a person's finger is: released at once, it
  // could come before WebKit asks for the pop-up. (Weston's own window has
  // the X server's focus and hands the key to the program's window.)
  press(window, "shift");
  (void)xdotool({"keydown", "shift+F10"});
  shown();
  (void)xdotool({"keyup", "shift+F10"});
  return entries;
}

std::optional<GuiHarness::Geometry> GuiHarness::geometry(const std::string& window) {
  if (window.starts_with(kWaylandWindow)) {
    const pid_t pid = wayland_pid(window);
    for (const Surface& surface : wayland_surfaces()) {
      if (surface.pid == pid) return surface.geometry;
    }
    return std::nullopt;
  }
  std::istringstream lines(xdotool({"getwindowgeometry", "--shell", window}));
  std::map<std::string, int> values;
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  if (!values.contains("WIDTH")) return std::nullopt;
  return Geometry{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

std::vector<nlohmann::json> GuiHarness::reports(const std::string& kind) const {
  std::vector<nlohmann::json> out;
  if (!service_) return out;
  for (const auto& request : service_->requests_to("/test/report")) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) continue;
    if (kind.empty() || body.value("kind", "") == kind) out.push_back(std::move(body));
  }
  return out;
}

bool GuiHarness::wait_reports(const std::string& kind, size_t count, std::chrono::milliseconds timeout) const {
  return eventually([&] { return reports(kind).size() >= count; }, timeout);
}

std::vector<std::string> GuiHarness::tool_calls(const std::string& tool) const {
  std::istringstream lines(read_file(calls_ / (tool + ".log")));
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

void GuiHarness::remove_stand_in(const std::string& tool) { fs::remove(stubs_ / tool); }

void GuiHarness::write_stand_in(const std::string& tool, const std::string& then) {
  write_file(stubs_ / tool,
             "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + (calls_ / (tool + ".log")).string() + "'\n" + then + "\n",
             fs::perms::owner_all);
}

void GuiHarness::pass_stand_in_through(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path real = fs::path(dir) / tool;
    if (dir.empty() || fs::path(dir) == stubs_ || ::access(real.c_str(), X_OK) != 0) continue;
    write_stand_in(tool, "exec '" + real.string() + "' \"$@\"");
    return;
  }
  throw std::runtime_error("no " + tool + " on PATH");
}

}  // namespace e2e
