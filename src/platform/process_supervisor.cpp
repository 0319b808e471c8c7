// The supervisor of one child: a process of its own, forked from the program,
// that starts the child and becomes the parent of last resort of everything the
// child leaves behind (PR_SET_CHILD_SUBREAPER), so that a descendant that
// calls setsid or changes its group is still found and ended. It ends them all
// when
//   - the child has exited and left nothing running, or has left something
//     running for the grace period (a background process holding the output
//     pipe must not keep the job from ending);
//   - the program asks (a byte and then end-of-file on the control pipe);
//   - the program goes away: end-of-file without the byte, which is also what
//     the kernel makes of a SIGKILL of the program, or SIGTERM from the
//     program's own exit path. Then the job's directory is removed as well,
//     since nobody else is left to do it.
// It then says so on the control line and exits as the child did, so the
// program sees the child's status. A supervisor that exits without saying so
// was killed (see Child::supervisor_lost()).
//
// The supervisor is forked from a multi-threaded program, so until it ends it
// makes only system calls: everything it needs is prepared before the fork.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process_spawn_detail.h"
#include "platform/remove_tree.h"

namespace ombrix::platform::spawn_detail {
namespace {

#define OMBRIX_SUPERVISOR_SIDE __attribute__((no_sanitize("address", "undefined")))

OMBRIX_SUPERVISOR_SIDE long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000 + ts.tv_nsec / 1'000'000;
}

OMBRIX_SUPERVISOR_SIDE void sleep_ms(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1'000'000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Closes every descriptor from 3 up except those in `keep` (unsorted, -1 for none).
OMBRIX_SUPERVISOR_SIDE void close_all_but(int* keep, int count) {
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && keep[j] < keep[j - 1]; --j) {
      const int t = keep[j];
      keep[j] = keep[j - 1];
      keep[j - 1] = t;
    }
  }
  unsigned int from = 3;
  for (int i = 0; i < count; ++i) {
    if (keep[i] < static_cast<int>(from)) continue;
    if (static_cast<unsigned int>(keep[i]) > from) close_range(from, static_cast<unsigned int>(keep[i]) - 1, 0);
    from = static_cast<unsigned int>(keep[i]) + 1;
  }
  close_range(from, ~0U, 0);
}

OMBRIX_SUPERVISOR_SIDE bool parse_number(const char*& p, const char* end, long& value) {
  value = 0;
  const char* start = p;
  while (p < end && *p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
  return p != start;
}

// The parent pid in /proc/<pid>/stat: the field after the state, which comes
// after the command name's closing parenthesis (the name itself may hold one).
OMBRIX_SUPERVISOR_SIDE long parent_of(int proc, const char* pid_name) {
  char path[64] = {};
  int n = 0;
  while (pid_name[n] != '\0' && n < 40) {
    path[n] = pid_name[n];
    ++n;
  }
  const char suffix[] = "/stat";
  for (int i = 0; suffix[i] != '\0'; ++i) path[n++] = suffix[i];
  const int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buffer[512];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  if (got <= 0) return -1;
  const char* end = buffer + got;
  const char* close_paren = nullptr;
  for (const char* p = buffer; p < end; ++p) {
    if (*p == ')') close_paren = p;
  }
  if (close_paren == nullptr || end - close_paren < 5) return -1;
  const char* p = close_paren + 4;  // ") S "
  long parent = 0;
  return parse_number(p, end, parent) ? parent : -1;
}

// SIGKILL to every process whose parent is this one; how many there were.
OMBRIX_SUPERVISOR_SIDE int kill_children(pid_t self) {
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  int found = 0;
  alignas(8) char entries[8192];
  for (;;) {
    const long got = syscall(SYS_getdents64, proc, entries, sizeof entries);
    if (got <= 0) break;
    for (long offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      const char* p = name;
      long pid = 0;
      if (!parse_number(p, p + 20, pid) || *p != '\0') continue;
      if (parent_of(proc, name) != self) continue;
      kill(static_cast<pid_t>(pid), SIGKILL);
      ++found;
    }
  }
  close(proc);
  return found;
}

OMBRIX_SUPERVISOR_SIDE void reap_ready(pid_t tool, int& tool_status, bool& tool_reaped, bool& none_left) {
  for (;;) {
    int status = 0;
    const pid_t reaped = waitpid(-1, &status, WNOHANG);
    if (reaped < 0) {
      none_left = errno == ECHILD;
      return;
    }
    if (reaped == 0) return;
    if (reaped == tool) {
      tool_status = status;
      tool_reaped = true;
    }
  }
}

// Ends every descendant: kill the children, reap them, and again for the
// grandchildren that reaping handed to us, until none is left. A killed
// process cannot start another, so this ends.
OMBRIX_SUPERVISOR_SIDE void end_descendants(pid_t self, pid_t tool, int& tool_status, bool& tool_reaped) {
  for (bool none_left = false;;) {
    kill_children(self);
    reap_ready(tool, tool_status, tool_reaped, none_left);
    if (none_left) return;
    sleep_ms(5);
  }
}

// Tells the program why the child could not be started, and gives up.
[[noreturn]] OMBRIX_SUPERVISOR_SIDE void fail(const SupervisorSetup& plan, int error) {
  const int report = -(error > 0 ? error : ECHILD);
  (void)write(plan.report, &report, sizeof report);
  _exit(127);
}

[[noreturn]] OMBRIX_SUPERVISOR_SIDE void exit_as(int status) {
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  struct sigaction reset {};
  reset.sa_handler = SIG_DFL;
  sigaction(signal, &reset, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  kill(getpid(), signal);
  _exit(128 + signal);
}

[[noreturn]] OMBRIX_SUPERVISOR_SIDE void supervise(const ChildSetup& setup, const SupervisorSetup& plan) {
  const pid_t self = getpid();
  // Handlers are the program's and live in its memory; none may run here.
  for (int sig = 1; sig < _NSIG; ++sig) {
    struct sigaction current;
    if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) continue;
    struct sigaction reset {};
    reset.sa_handler = SIG_DFL;
    sigaction(sig, &reset, nullptr);
  }
  // An ignored SIGCHLD (or SA_NOCLDWAIT) has the kernel reap the child before
  // its status can be read; the program may have been started so.
  struct sigaction child_default {};
  child_default.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &child_default, nullptr);
  // Only the program's requests end the supervisor: a Ctrl+C meant for the
  // program's terminal group, or a hang-up, must not end it before the job.
  sigset_t blocked;
  sigfillset(&blocked);
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  setpgid(0, 0);
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail(plan, errno);

  int keep[] = {plan.control, plan.report, plan.hold, setup.streams[0], setup.streams[1], setup.streams[2]};
  close_all_but(keep, 6);

  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  sigaddset(&watched, SIGTERM);
  const int signals = signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) fail(plan, errno);

  pid_t tool = -1;
  const int error = spawn_tied(setup, tool, plan.tool_stack, plan.tool_stack_size);
  for (int stream : setup.streams) close(stream);
  if (error != 0) fail(plan, error);
  // The child runs. Its pid, which names its process group when it has one of
  // its own, lets the program end that group should this supervisor be killed.
  const int report = tool;
  (void)write(plan.report, &report, sizeof report);
  close(plan.report);

  bool asked = false;      // the program asked for the end
  bool abandoned = false;  // the program went away
  bool tool_reaped = false;
  bool none_left = false;
  int tool_status = 0;
  long grace_ends = -1;
  while (!asked && !abandoned) {
    const int timeout = grace_ends < 0 ? -1 : static_cast<int>(grace_ends - now_ms() > 0 ? grace_ends - now_ms() : 0);
    pollfd fds[2] = {{plan.control, POLLIN, 0}, {signals, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (fds[1].revents != 0) {
      signalfd_siginfo info;
      while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGTERM) abandoned = true;
      }
      reap_ready(tool, tool_status, tool_reaped, none_left);
      if (tool_reaped && grace_ends < 0) grace_ends = now_ms() + plan.grace_ms;
      if (tool_reaped && none_left) break;
    }
    if (fds[0].revents != 0) {
      char byte = 0;
      const ssize_t got = read(plan.control, &byte, 1);
      if (got == 1) {
        asked = true;
      } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        abandoned = true;
      }
    }
    if (grace_ends >= 0 && now_ms() >= grace_ends) break;
  }
  end_descendants(self, tool, tool_status, tool_reaped);
  // The last word: everything the child started has ended. A supervisor that
  // exits without it was killed, and what the child started may still run.
  const char ended = kEndedWord;
  (void)send(plan.control, &ended, 1, MSG_NOSIGNAL);
  // What cannot be removed is left, with its last entry, to the next start's clean-up.
  if (abandoned && plan.remove_directory != nullptr) {
    (void)remove_directory_at(AT_FDCWD, plan.remove_directory, plan.remove_last);
  }
  // A child that never exited by itself was killed above.
  exit_as(tool_reaped ? tool_status : SIGKILL /* the wait status of a SIGKILL */);
}

}  // namespace

int spawn_supervised(const ChildSetup& setup, const SupervisorSetup& plan, pid_t& pid) {
  const pid_t child = fork();
  if (child < 0) return errno;
  if (child == 0) supervise(setup, plan);
  pid = child;
  return 0;
}

}  // namespace ombrix::platform::spawn_detail
