// ombrix-desktop --background: the agent host on a main loop of its own, with
// no display. A window comes and goes beside it as a process of its own.

#include <glib-unix.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gio/gio.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "host/agent_host.h"
#include "platform/gobject_ptr.h"
#include "product/diagnostic.h"
#include "product/trace.h"

namespace ombrix::host {

namespace {

// Opens a window by starting the launcher, which executes the window program;
// that window finds this host on the bus and works beside it. One at a time:
// while the one started last runs (a window opening, or open, in that same
// process), Show Window, however often it comes, brings that window to the
// front — a later launch does that — and never starts a second one.
class WindowStarter {
 public:
  explicit WindowStarter(std::filesystem::path launcher) : launcher_(std::move(launcher)) {}

  void show() {
    if (running_ != 0) {
      product::trace("host: the window is opening or open");
      if (!front_due_) front_due_ = g_idle_add(bring_to_front, this);
      return;
    }
    GError* raw = nullptr;
    if (!start(running_, &raw)) {
      platform::GErrorPtr error(raw);
      product::write_diagnostic(std::string("could not open the window: ") + (error ? error->message : "?"));
    }
  }

 private:
  // Starts the launcher into `slot`, which goes back to 0 once it has ended
  // and is reaped (the window it became, once closed).
  bool start(GPid& slot, GError** error) {
    gchar* argv[] = {const_cast<gchar*>(launcher_.c_str()), nullptr};
    if (!g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL),
                       nullptr, nullptr, &slot, error)) {
      slot = 0;
      return false;
    }
    g_child_watch_add(slot, +[](GPid child, gint, gpointer data) {
      g_spawn_close_pid(child);
      auto* slot = static_cast<GPid*>(data);
      if (*slot == child) *slot = 0;
    }, &slot);
    return true;
  }

  // A window open in the launcher's process takes a later launch as a
  // request to come to the front; one launch for however many requests came
  // while the loop was busy. A launch that finds no window (one still
  // opening) ends on its own, and that window comes to the front anyway.
  static gboolean bring_to_front(gpointer data) {
    auto* self = static_cast<WindowStarter*>(data);
    self->front_due_ = 0;
    if (self->front_ == 0) (void)self->start(self->front_, nullptr);
    return G_SOURCE_REMOVE;
  }

  std::filesystem::path launcher_;
  GPid running_ = 0;     // the launcher started last, while it runs
  guint front_due_ = 0;  // a launch to bring it to the front, due
  GPid front_ = 0;       // that launch, while it runs
};

gboolean quit_on_signal(gpointer loop) {
  product::trace("host: quit on a signal");
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

// A window's process that turned into this one leaves its children behind
// (WebKit's processes, ending with the window): they are this process's now,
// and are reaped as they end. Only those that were there before this process
// started anything of its own, so that no other wait loses its child.
void reap_inherited_children() {
  const pid_t self = getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // pid (comm) state ppid …; comm may hold spaces and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (!(rest >> state >> parent) || parent != self) continue;
    const pid_t child = static_cast<pid_t>(std::stol(name));
    if (waitpid(child, nullptr, WNOHANG) != 0) continue;  // reaped now, or not ours after all
    g_child_watch_add(child, +[](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
  }
}

}  // namespace

int run_background_host(HostPlace place) {
  if (place.handed_over) reap_inherited_children();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  WindowStarter windows(place.launcher);
  HostDoors doors;
  doors.show_window = [&windows] { windows.show(); };
  doors.quit = [loop] { g_main_loop_quit(loop); };
  auto started = AgentHost::start(std::move(place), std::move(doors));
  if (std::holds_alternative<AgentHost::AnotherHostRuns>(started)) {
    product::trace("host: another agent host runs on this session bus");
    g_main_loop_unref(loop);
    return 0;
  }
  auto& host = std::get<std::unique_ptr<AgentHost>>(started);
  if (!host->on_bus()) {
    product::write_diagnostic("no session bus: windows and --pause, --resume and --quit cannot reach this agent host");
  }
  host->follow_windows_on_bus();
  // Ctrl+C in the terminal, `kill` and the end of the session quit it in order.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, quit_on_signal, loop);
  g_main_loop_run(loop);
  host->stop();
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace ombrix::host
