#include "platform/process_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/process_spawn_detail.h"

namespace ombrix::platform {
namespace {

ExitStatus from_wait_status(int status) {
  if (WIFEXITED(status)) return ExitStatus{WEXITSTATUS(status), 0};
  return ExitStatus{std::nullopt, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pid_fd_(std::move(other.pid_fd_)),
      control_(std::move(other.control_)),
      tool_(std::exchange(other.tool_, -1)),
      supervisor_lost_(other.supervisor_lost_) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill_and_reap();
    pid_ = std::exchange(other.pid_, -1);
    pid_fd_ = std::move(other.pid_fd_);
    control_ = std::move(other.control_);
    tool_ = std::exchange(other.tool_, -1);
    supervisor_lost_ = other.supervisor_lost_;
  }
  return *this;
}

Child::~Child() { kill_and_reap(); }

ExitCheck Child::check() {
  if (pid_ < 0) return WaitFailed{ECHILD};
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return WaitFailed{errno};
    }
    if (info.si_pid == 0) return StillRunning{};
    if (info.si_code == CLD_EXITED) return ExitStatus{info.si_status, 0};
    return ExitStatus{std::nullopt, info.si_status};
  }
}

ExitCheck Child::wait_for(std::chrono::steady_clock::duration wait) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
  if (ms > 0) {
    if (pid_fd_.valid()) {
      // A pid descriptor becomes readable when the process exits.
      pollfd entry{pid_fd_.get(), POLLIN, 0};
      poll(&entry, 1, static_cast<int>(ms));  // EINTR only shortens the wait
    } else {
      std::this_thread::sleep_for(wait);
    }
  }
  return check();
}

ExitCheck Child::wait_until(std::chrono::steady_clock::time_point deadline, std::chrono::steady_clock::duration poll) {
  for (;;) {
    ExitCheck state = check();
    if (!std::holds_alternative<StillRunning>(state)) return state;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return state;
    (void)wait_for(std::min<std::chrono::steady_clock::duration>(poll, deadline - now));
  }
}

std::optional<ExitStatus> Child::kill_and_reap() {
  if (pid_ < 0) return std::nullopt;
  if (control_.valid()) {
    const char end = 'e';
    (void)send(control_.get(), &end, 1, MSG_NOSIGNAL);
    // Killing the supervisor instead would set free what it holds.
    (void)wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(5), std::chrono::milliseconds(20));
  }
  // Until the waitpid below the child is ours and unreaped, so neither its pid
  // nor a group of that id can belong to anyone else.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  pid_ = -1;
  pid_fd_.reset();
  if (control_.valid()) {
    // The supervisor's last word was sent before it exited, so it is here now
    // if it ever will be.
    char word = 0;
    supervisor_lost_ = recv(control_.get(), &word, 1, MSG_DONTWAIT) != 1 || word != spawn_detail::kEndedWord;
    control_.reset();
    // The tool was the supervisor's child and is gone with it (it dies with its
    // parent); its group may still hold what it started. A group's id is not
    // handed out again while it has a member, and an empty group takes no
    // signal, so this reaches no one else unless the pids went all the way
    // round in the moments since.
    if (supervisor_lost_ && tool_ > 0) kill(-tool_, SIGKILL);
  }
  if (reaped < 0) return std::nullopt;
  return from_wait_status(status);
}

}  // namespace ombrix::platform
