#pragma once
// The agent host: the one owner of the pairing store, the worker thread, the
// pause, the settings, the notifications, and the application actions that
// every door activates (see host/actions.h). It runs in one of two places:
// inside the window's process, while the window is open and no other agent
// host runs; or in a process without a display (ombrix-desktop --background,
// which is also what a window's process turns into when its window closes and
// the program keeps taking jobs). The process around it does two things for
// it, its doors: show a window, and quit.
// Thread contract: everything here runs on the thread of the default main
// context (the GUI thread, or the background process's main loop); the worker
// thread reaches it only through the main context.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "host/agent_link.h"
#include "host/host_place.h"

typedef struct _GActionGroup GActionGroup;

namespace ombrix::host {

// What the process around the host does for it, on the main context's thread.
struct HostDoors {
  std::function<void()> show_window;  // bring a window to the front, or open one
  std::function<void()> quit;         // end the process in order (then call stop())
};

class AgentHost {
 public:
  // Another process owns the application on this session bus.
  struct AnotherHostRuns {};

  // When the worker thread starts: with the host, or at start_worker() (a
  // window's process lets the web app load first; the pairing store takes
  // pairings meanwhile, and the worker finds them when it starts).
  enum class Worker { starts, waits };
  // Where other processes reach the host: on the session bus, as the one host
  // there; or nowhere, for a window that may not work beside the host that
  // runs there (another service's, another user's).
  enum class Reach { session_bus, this_process };

  // Registers the application on the session bus and, unless another agent
  // host has it, starts the worker. Without a session bus the host runs all
  // the same, unreachable from other processes.
  [[nodiscard]] static std::variant<std::unique_ptr<AgentHost>, AnotherHostRuns> start(
      HostPlace place, HostDoors doors, Reach reach = Reach::session_bus, Worker worker = Worker::starts);
  // Starts the worker thread of a host started with Worker::waits; once.
  void start_worker();
  ~AgentHost();
  AgentHost(const AgentHost&) = delete;
  AgentHost& operator=(const AgentHost&) = delete;

  // The application's actions, for the window's menu.
  [[nodiscard]] GActionGroup* actions() const;
  [[nodiscard]] std::shared_ptr<AgentLink> link() const;
  // Whether other processes (windows, the command line) can reach the host.
  [[nodiscard]] bool on_bus() const;
  [[nodiscard]] bool keeps_taking_jobs() const;

  // Whether a window is open, for `--status` and the status icon. The first
  // time ever that one closes while the program keeps taking jobs, a notice
  // says so and how to quit.
  void set_window_open(bool open);
  // For a host without a window of its own: a window is open while a process
  // owns the single-instance name.
  void follow_windows_on_bus();

  // Holds claims back (the person's pause stays as it is): a claim under way
  // finishes and a job it brings runs and is answered; then `idle` runs once,
  // on the main context. release_hold() lifts the hold and forgets `idle`.
  void hold_until_idle(std::function<void()> idle);
  void release_hold();

  // What the process that takes over from this one must carry on with.
  [[nodiscard]] HandOver hand_over() const;
  // Writes the settings that are due and sends what is queued for the session
  // bus (before the process is replaced).
  void flush_bus();
  // The orderly end: the worker takes no more work, the running job ends and
  // its workspace goes, and what is queued for the bus goes out.
  void stop();

 private:
  struct State;
  explicit AgentHost(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// ombrix-desktop --background: runs the agent host without a window until
// quit, SIGTERM, SIGINT or SIGHUP; show-window starts `place.launcher`, which
// opens a window beside it. Returns the exit status: 0, also at once when
// another agent host runs on this session bus.
[[nodiscard]] int run_background_host(HostPlace place);

}  // namespace ombrix::host
