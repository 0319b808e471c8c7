/*
 * Turns a Command into a running child process. spawn() wires the three streams and builds the
 * argument and environment arrays in the parent, then starts the child under a supervisor, tied to
 * the parent's life, or through posix_spawn. ChildSetup only borrows pointers and descriptor
 * numbers, so the command, the arrays and the stream ends must outlive the start call. The
 * parent's stream ends move into the result, while the child's ends are closed when spawn()
 * returns, without which a reader of the output would never see end of stream.
 */
#include "platform/process_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/process_spawn_detail.h"

extern char** environ;

namespace ombrix::platform {
namespace {

// A null-terminated array of C strings over owned storage.
struct CStrings {
  std::vector<std::string> storage;
  std::vector<char*> pointers;

  // Call only after the last change to `storage`: growing the vector can move the strings, and a
  // short string keeps its characters inside itself, so pointers taken earlier would dangle.
  char* const* finish() {
    pointers.clear();
    for (std::string& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

// Inherited entries whose name the command sets are left out first, so no name appears with both
// values: an inherited LANG=C with LANG set to de_DE in the command yields only LANG=de_DE.
// Entries without an equals sign are dropped.
void build_environment(const Command& command, CStrings& out) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    if (eq == nullptr) continue;
    if (command.env.count(std::string(*entry, static_cast<size_t>(eq - *entry))) != 0) continue;
    out.storage.emplace_back(*entry);
  }
  for (const auto& [name, value] : command.env) out.storage.push_back(name + "=" + value);
}

// Where one standard stream of the child comes from, and what the parent keeps.
struct StreamEnds {
  Fd child_end;
  Fd parent_end;
};

// `child_reads` picks which pipe end goes to the child: the read end for its input, the write end
// for its outputs. With the null device the parent's end stays invalid.
std::optional<StreamEnds> wire(Stdio mode, bool child_reads) {
  if (mode == Stdio::null_device) {
    Fd null = open_null_device();
    if (!null.valid()) return std::nullopt;
    return StreamEnds{std::move(null), Fd()};
  }
  std::optional<Pipe> pipe = make_pipe();
  if (!pipe) return std::nullopt;
  if (child_reads) return StreamEnds{std::move(pipe->read_end), std::move(pipe->write_end)};
  return StreamEnds{std::move(pipe->write_end), std::move(pipe->read_end)};
}

constexpr size_t kToolStackSize = 64 * 1024;

// Starts the child under its supervisor. The parent learns whether the child
// started from the report pipe: its pid, or minus an errno.
SpawnResult start_supervised(const Supervision& supervision, const spawn_detail::ChildSetup& setup,
                             std::optional<StreamEnds>& input, std::optional<StreamEnds>& output,
                             std::optional<StreamEnds>& error) {
  // A socket rather than a pipe: telling a supervisor that already died must
  // not raise SIGPIPE.
  int control[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) return SpawnFailure{errno};
  Fd control_ours(control[0]), control_theirs(control[1]);
  std::optional<Pipe> report = make_pipe();
  if (!report) return SpawnFailure{errno != 0 ? errno : EMFILE};
  std::unique_ptr<char[]> stack(new char[kToolStackSize]);

  spawn_detail::SupervisorSetup plan;
  plan.control = control_theirs.get();
  plan.report = report->write_end.get();
  plan.hold = supervision.hold;
  plan.grace_ms = static_cast<int>(supervision.grace.count());
  plan.tool_stack = stack.get();
  plan.tool_stack_size = kToolStackSize;
  if (!supervision.abandoned_directory.empty()) {
    plan.remove_directory = supervision.abandoned_directory.c_str();
    if (!supervision.abandoned_last.empty()) plan.remove_last = supervision.abandoned_last.c_str();
  }

  pid_t pid = -1;
  if (const int err = spawn_detail::spawn_supervised(setup, plan, pid); err != 0) return SpawnFailure{err};
  Fd pid_fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  // Our copies of the supervisor's ends must go before the read below. While we held the report's
  // write end, a supervisor that died without reporting would never produce end-of-file, and the
  // loop would wait forever.
  control_theirs.reset();
  report->write_end.reset();
  int word = 0;
  size_t got = 0;
  // A read may deliver only part of the int, so the bytes are gathered until it is whole;
  // end-of-file or an error leaves `got` short, which counts as not started.
  while (got < sizeof word) {
    const ssize_t n = read(report->read_end.get(), reinterpret_cast<char*>(&word) + got, sizeof word - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const bool started = got == sizeof word && word > 0;
  // `pid` is the supervisor's, `word` the pid of the program it started.
  Child child(pid, std::move(pid_fd), std::move(control_ours), started ? word : -1);
  // A report of -2 becomes error 2 (ENOENT); a missing or partial report, or a zero, becomes
  // ECHILD.
  if (!started) return SpawnFailure{got == sizeof word && word < 0 ? -word : ECHILD};  // ~Child collects the supervisor
  return Spawned{std::move(child), std::move(input->parent_end), std::move(output->parent_end),
                 std::move(error->parent_end)};
}

}  // namespace

namespace spawn_detail {

// These calls return their error instead of setting errno. `err` keeps the first one, each later
// step is skipped once it is set, and both objects are still destroyed at the end.
int spawn_plain(const ChildSetup& setup, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int err = posix_spawn_file_actions_init(&actions); err != 0) return err;
  if (int err = posix_spawnattr_init(&attributes); err != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return err;
  }

  int err = 0;
  // The sources are all numbered 3 or higher, so filling 0, 1 and 2 cannot overwrite one that is
  // still needed. The duplicates do not inherit close-on-exec and so survive into the program.
  for (int target = 0; target < 3 && err == 0; ++target) {
    err = posix_spawn_file_actions_adddup2(&actions, setup.streams[target], target);
  }
  // File actions run in the order they were added, so this must follow the duplications: it closes
  // their sources too.
  if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (err == 0 && setup.working_directory != nullptr) {
    err = posix_spawn_file_actions_addchdir_np(&actions, setup.working_directory);
  }

  // SIGPIPE is ignored in this program, and an ignored signal survives exec;
  // tools expect the default.
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (setup.own_process_group) flags |= POSIX_SPAWN_SETPGROUP;
  if (err == 0) err = posix_spawnattr_setflags(&attributes, flags);
  if (err == 0) err = posix_spawnattr_setsigmask(&attributes, &no_signals);
  if (err == 0) err = posix_spawnattr_setsigdefault(&attributes, &default_signals);
  // Group 0 means a new group numbered after the child's own pid; it takes effect only when
  // POSIX_SPAWN_SETPGROUP is among the flags.
  if (err == 0) err = posix_spawnattr_setpgroup(&attributes, 0);

  if (err == 0) err = posix_spawn(&pid, setup.program, &actions, &attributes, setup.argv, setup.envp);

  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

}  // namespace spawn_detail

SpawnResult spawn(const Command& command) {
  std::optional<StreamEnds> input = wire(command.standard_input, true);
  std::optional<StreamEnds> output = wire(command.standard_output, false);
  std::optional<StreamEnds> error = wire(command.standard_error, false);
  // EMFILE stands in when errno is zero, so a failure never carries the value that means success.
  if (!input || !output || !error) return SpawnFailure{errno != 0 ? errno : EMFILE};

  CStrings argv;
  // By convention the first argument is the program itself; the command's own arguments follow it.
  argv.storage.push_back(command.program);
  argv.storage.insert(argv.storage.end(), command.args.begin(), command.args.end());
  CStrings envp;
  build_environment(command, envp);

  spawn_detail::ChildSetup setup;
  setup.program = command.program.c_str();
  setup.argv = argv.finish();
  setup.envp = envp.finish();
  setup.streams[0] = input->child_end.get();
  setup.streams[1] = output->child_end.get();
  setup.streams[2] = error->child_end.get();
  if (command.working_directory) setup.working_directory = command.working_directory->c_str();
  setup.own_process_group = command.own_process_group;

  // Supervision is looked at first, so `die_with_parent` has no influence here on a command that
  // has both.
  if (command.supervision) return start_supervised(*command.supervision, setup, input, output, error);

  pid_t pid = -1;
  const int err = command.die_with_parent ? spawn_detail::spawn_tied(setup, pid)
                                          : spawn_detail::spawn_plain(setup, pid);
  if (err != 0) return SpawnFailure{err};

  // Without a pid descriptor (out of descriptors) waiting degrades to sleeping.
  Fd pid_fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  return Spawned{Child(pid, std::move(pid_fd)), std::move(input->parent_end), std::move(output->parent_end),
                 std::move(error->parent_end)};
}

}  // namespace ombrix::platform
