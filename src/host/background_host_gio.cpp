// ombrix-desktop --background: the agent host on a main loop of its own, with
// no display. A window comes and goes beside it as a process of its own.

#include <glib-unix.h>
#include <gio/gio.h>

#include <csignal>
#include <string>

#include "host/agent_host.h"
#include "platform/gobject_ptr.h"
#include "product/diagnostic.h"
#include "product/trace.h"

namespace ombrix::host {

namespace {

// Opens a window by starting the launcher, which executes the window program;
// that window finds this host on the bus and works beside it. A window that
// is open already gets the launch as any later launch: it comes to the front.
void start_launcher(const std::filesystem::path& launcher) {
  gchar* argv[] = {const_cast<gchar*>(launcher.c_str()), nullptr};
  GPid pid = 0;
  GError* raw = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr,
                     GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr, &pid,
                     &raw)) {
    platform::GErrorPtr error(raw);
    product::write_diagnostic(std::string("could not open the window: ") + (error ? error->message : "?"));
    return;
  }
  // Reaped when it ends (the window it became, once closed).
  g_child_watch_add(pid, +[](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
}

gboolean quit_on_signal(gpointer loop) {
  product::trace("host: quit on a signal");
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int run_background_host(HostPlace place) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const std::filesystem::path launcher = place.launcher;
  HostDoors doors;
  doors.show_window = [launcher] { start_launcher(launcher); };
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
