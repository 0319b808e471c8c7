#pragma once
// The owner of one started child process. Thread contract: one thread at a time.
// Whoever holds a Child must either see it reaped or let the destructor do it:
// the destructor kills the child's process group and the child and reaps it
// ("reap it if forgotten"), so no path leaves a zombie or a runaway tool.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <variant>

#include "platform/fd.h"

namespace ombrix::platform {

struct ExitStatus {
  std::optional<int> code;  // set when the child called exit
  int signal = 0;           // the signal that ended it otherwise
  [[nodiscard]] bool success() const { return code == 0; }
};

struct StillRunning {};
struct WaitFailed {
  int error = 0;
};
using ExitCheck = std::variant<StillRunning, ExitStatus, WaitFailed>;

class Child {
 public:
  // `pid_fd` may be invalid; waiting then falls back to sleeping. `control` is
  // a supervised child's line to its supervisor (see Supervision), and `tool`
  // the pid of the child the supervisor started, which leads its own group.
  Child(pid_t pid, Fd pid_fd, Fd control = {}, pid_t tool = -1)
      : pid_(pid), pid_fd_(std::move(pid_fd)), control_(std::move(control)), tool_(tool) {}
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  [[nodiscard]] pid_t pid() const { return pid_; }

  // Whether the child has exited, without waiting. The child is not reaped: a
  // zombie keeps its pid, and with it the id of its process group, from being
  // handed to an unrelated process before kill_and_reap signals that group.
  [[nodiscard]] ExitCheck check();

  // Waits up to `wait` for the child to exit and then checks; returns as soon as
  // it exits, so a poll interval costs nothing when the child is quick.
  [[nodiscard]] ExitCheck wait_for(std::chrono::steady_clock::duration wait);

  // Waits until the child exits or `deadline` passes, looking at least every
  // `poll` (without a pid descriptor the exit is noticed only then). StillRunning
  // means the deadline passed; the child is not reaped either way.
  [[nodiscard]] ExitCheck wait_until(std::chrono::steady_clock::time_point deadline,
                                     std::chrono::steady_clock::duration poll = std::chrono::milliseconds(100));

  // A supervised child's supervisor is asked to end everything and given a
  // few seconds to do it. Then SIGKILL to the process group whose id is the
  // child's pid (it exists when the child got its own group, or made one;
  // errors are ignored), SIGKILL to the child unless it was reaped, then reaps
  // it, retrying on EINTR. The status that reaping found; nothing when reaping
  // failed or had happened before.
  // A supervisor that did not say everything had ended before it went (the
  // tool killed it, or stopped it and it was killed here) was lost: then the
  // tool's process group is killed too, since nothing else will end it.
  std::optional<ExitStatus> kill_and_reap();

  // Whether kill_and_reap() found the supervisor lost. What the tool started
  // outside its own group may then still run: see ARCHITECTURE.md.
  [[nodiscard]] bool supervisor_lost() const { return supervisor_lost_; }

 private:
  pid_t pid_ = -1;  // -1 once reaped or moved from
  Fd pid_fd_;
  Fd control_;
  pid_t tool_ = -1;
  bool supervisor_lost_ = false;
};

}  // namespace ombrix::platform
