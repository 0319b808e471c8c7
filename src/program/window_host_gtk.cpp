#include "program/window_host_gtk.h"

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
#include "window/main_menu.h"
#include "window/main_window_gtk.h"
#include "worker/running_job.h"

namespace ombrix::program {

WindowHost::WindowHost(std::shared_ptr<window::WindowContext> context, host::HostPlace place)
    : context_(std::move(context)), place_(std::move(place)) {}

std::optional<std::string> WindowHost::start(gui::Application& app) {
  app_ = &app;
  host::HostDoors doors;
  doors.show_window = [this] { show_window({}); };
  doors.quit = [this] { app_->quit(); };
  auto started = host::AgentHost::start(place_, doors);
  if (std::holds_alternative<host::AgentHost::AnotherHostRuns>(started)) {
    auto attached = host::AttachedHost::attach(place_.origin, place_.pairing_file, [this] { app_->quit(); });
    if (auto* beside = std::get_if<std::unique_ptr<host::AttachedHost>>(&attached)) {
      attached_ = std::move(*beside);
      link_ = attached_->link();
      app.insert_action_group(std::string(window::kHostActionGroup), attached_->actions());
    } else {
      // Not beside a host that works for another service or user: this
      // window takes jobs on its own, unreachable from other processes.
      product::write_diagnostic(std::get<std::string>(attached) + "; this window takes jobs on its own while it is open");
      started = host::AgentHost::start(place_, doors, host::AgentHost::Reach::this_process);
    }
  }
  if (auto* here = std::get_if<std::unique_ptr<host::AgentHost>>(&started)) {
    host_ = std::move(*here);
    link_ = host_->link();
    app.insert_action_group(std::string(window::kHostActionGroup), host_->actions());
  }
  app.on_last_window_closed([this] { last_window_closed(); });
  return open_window({});
}

std::optional<std::string> WindowHost::open_window(const gui::Activation& activation) {
  auto window = window::create_main_window(*app_, context_, link_, activation);
  if (auto* error = std::get_if<std::string>(&window)) return *error;
  if (host_) host_->set_window_open(true);
  return std::nullopt;
}

void WindowHost::show_window(const gui::Activation& activation) {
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
