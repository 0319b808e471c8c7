#include "program/window_host_gtk.h"

#include <glib.h>
#include <linux/close_range.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gui/application.h"
#include "host/hand_over.h"
#include "product/diagnostic.h"
#include "product/trace.h"
#include "program/startup.h"
#include "window/main_menu.h"
#include "window/main_window_gtk.h"
#include "window/startup_work_gtk.h"
#include "worker/pairing_store.h"
#include "worker/running_job.h"

namespace ombrix::program {

// The window's link to the agent host, made before the host is placed (the
// window's first page is asked for first): until then the device comes from
// agents.json, read as the host would read it, and a pairing or a fresh look
// for the tools places the host at once.
class LinkToHost final : public host::AgentLink {
 public:
  LinkToHost(const host::HostPlace& place, std::function<host::AgentLink&()> placed)
      : place_(place), placed_(std::move(placed)) {}

  std::optional<std::string> paired_device() const override {
    if (link_) return link_->paired_device();
    // Read only: opening the store neither writes the file nor wakes anyone.
    return worker::open_pairing_store(place_.origin, place_.pairing_file)->paired_device();
  }
  void pair(std::string token, std::string device) override { host().pair(std::move(token), std::move(device)); }
  void detect() override { host().detect(); }

  // The host's own link, once it is placed.
  void placed(std::shared_ptr<host::AgentLink> link) { link_ = std::move(link); }

 private:
  host::AgentLink& host() { return link_ ? *link_ : placed_(); }

  const host::HostPlace& place_;  // the WindowHost's, which outlives the window
  std::function<host::AgentLink&()> placed_;
  std::shared_ptr<host::AgentLink> link_;
};

WindowHost::WindowHost(std::shared_ptr<window::WindowContext> context, host::HostPlace place)
    : context_(std::move(context)), place_(std::move(place)) {}

std::optional<std::string> WindowHost::start(gui::Application& app) {
  app_ = &app;
  app.on_last_window_closed([this] { last_window_closed(); });
  link_ = std::make_shared<LinkToHost>(place_, [this]() -> host::AgentLink& {
    place_host();
    return *placed_link_;
  });
  // The window first, so that WebKit starts its processes and asks for the
  // splash page while the rest is done: the host goes on the bus once the
  // loop is idle (its menu entries wait for it), and its worker, which
  // starts the login shell and the agent tools, once the web app has loaded.
  if (auto error = open_window({})) return error;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        static_cast<WindowHost*>(data)->place_host();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  return std::nullopt;
}

void WindowHost::place_host() {
  if (placed_link_) return;
  host::HostDoors doors;
  doors.show_window = [this] { show_window({}); };
  doors.quit = [this] { app_->quit(); };
  auto started = host::AgentHost::start(place_, doors, host::AgentHost::Reach::session_bus,
                                        host::AgentHost::Worker::waits);
  if (std::holds_alternative<host::AgentHost::AnotherHostRuns>(started)) {
    auto attached = host::AttachedHost::attach(place_.origin, place_.pairing_file, [this] { app_->quit(); });
    if (auto* beside = std::get_if<std::unique_ptr<host::AttachedHost>>(&attached)) {
      attached_ = std::move(*beside);
      placed_link_ = attached_->link();
      app_->insert_action_group(std::string(window::kHostActionGroup), attached_->actions());
    } else {
      // Not beside a host that works for another service or user: this
      // window takes jobs on its own, unreachable from other processes.
      product::write_diagnostic(std::get<std::string>(attached) + "; this window takes jobs on its own while it is open");
      started = host::AgentHost::start(place_, doors, host::AgentHost::Reach::this_process,
                                       host::AgentHost::Worker::waits);
    }
  }
  if (auto* here = std::get_if<std::unique_ptr<host::AgentHost>>(&started)) {
    host_ = std::move(*here);
    placed_link_ = host_->link();
    app_->insert_action_group(std::string(window::kHostActionGroup), host_->actions());
    if (app_->window(window::kMainWindowLabel) != nullptr) host_->set_window_open(true);
  }
  link_->placed(placed_link_);
}

void WindowHost::start_worker() {
  place_host();
  if (host_) host_->start_worker();
}

std::optional<std::string> WindowHost::open_window(const gui::Activation& activation) {
  auto window = window::create_main_window(*app_, context_, link_, activation);
  if (auto* error = std::get_if<std::string>(&window)) return *error;
  if (host_) host_->set_window_open(true);
  // Also for a window opened again before the first one showed the web app.
  window::after_web_app_loaded(*std::get<gui::WebWindow*>(window), [this] { start_worker(); });
  return std::nullopt;
}

void WindowHost::show_window(const gui::Activation& activation) {
  // A later launch heard before the setup hook ran: the hook opens the window.
  if (app_ == nullptr) return;
  if (gui::WebWindow* window = app_->window(window::kMainWindowLabel)) {
    window->present(activation);
    return;
  }
  // The window closed and this process waits for the worker before it turns
  // into the background host: it stays what it is.
  product::trace("window: opened again");
  if (host_) host_->release_hold();
  if (auto error = open_window(activation)) product::write_diagnostic("could not open the window: " + *error);
}

void WindowHost::last_window_closed() {
  place_host();  // a window closed at once still leaves the host as it should be
  if (attached_) {
    if (!attached_->keeps_taking_jobs()) attached_->quit_host();
    app_->quit();
    return;
  }
  host_->set_window_open(false);
  // Only a host that others can reach may go on without a window: a window
  // opened later must find it rather than start a second one.
  if (!host_->keeps_taking_jobs() || !host_->on_bus() || place_.launcher.empty()) {
    app_->quit();
    return;
  }
  product::trace("window: closed; the program goes on in the background once the worker is idle");
  host_->hold_until_idle([this] { become_background(); });
}

void WindowHost::become_background() {
  // What is held only in memory (settings or a pairing that could not be
  // written) goes across the exec; without a way to carry it, no exec.
  const std::optional<int> hand_over = host::hand_over_file(host_->hand_over());
  if (!hand_over) {
    product::write_diagnostic("could not go on in a background process; this one takes jobs until it ends");
    host_->release_hold();
    return;
  }
  host_->flush_bus();
  std::fflush(stdout);
  std::fflush(stderr);
  // Only the standard streams and the hand-over go on: the display's
  // connection, the bus's and whatever else this process opened close with
  // the old program.
  (void)close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  (void)fcntl(*hand_over, F_SETFD, 0);
  setenv(std::string(host::kHandOverVariable).c_str(), std::to_string(*hand_over).c_str(), 1);
  const std::string launcher = place_.launcher.string();
  char background[] = "--background";
  char* argv[] = {const_cast<char*>(launcher.c_str()), background, nullptr};
  execv(launcher.c_str(), argv);
  unsetenv(std::string(host::kHandOverVariable).c_str());
  ::close(*hand_over);
  product::write_diagnostic("could not go on in the background (" + launcher + "): " + std::strerror(errno));
  app_->quit();
}

void WindowHost::stop() {
  // The worker thread is never joined; a job it runs must not outlive us with
  // its token, so stop taking work and end the running one before exiting.
  if (host_) host_->stop();
}

}  // namespace ombrix::program
