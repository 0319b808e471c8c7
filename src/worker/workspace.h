#pragma once
// A job's scratch directory: $TMPDIR/ombrix-agent-<16 hex digits> with `work`
// inside. It holds the job's bearer token, so it is private to the user, never
// reused, and removed with everything in it when the owner goes away. A file
// `lock` in it is held (flock, shared) by whoever uses the workspace, so a
// later start can tell the workspace of a killed copy from one in use.

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/fd.h"

namespace ombrix::worker {

class Workspace {
 public:
  Workspace(Workspace&& other) noexcept : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}
  Workspace& operator=(Workspace&&) = delete;
  Workspace(const Workspace&) = delete;
  ~Workspace();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  friend std::optional<Workspace> make_workspace();
  explicit Workspace(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  platform::Fd lock_;  // our hold on `lock`, taken before the file had its name
};

// Makes a fresh workspace under the system temporary directory (TMPDIR, else
// /tmp): the directory itself with mode 0700 (an existing one is an error, not
// reused), and `work` inside it. Nothing when random bytes or the directories
// cannot be had.
[[nodiscard]] std::optional<Workspace> make_workspace();

// The lock's name in the workspace. It is removed last, once everything else
// has gone: while it is there, a later start can tell whether the workspace is
// over and finish removing it.
inline constexpr const char* kWorkspaceLock = "lock";

// Removes the workspace as its owner: the files at its top (the job's token
// among them) first, folders next however the tool left their permissions, the
// lock last; what cannot be removed stays, with the lock. True when it is gone.
bool remove_workspace(const std::filesystem::path& workspace);

// Another hold on the workspace's lock, for a process that may outlive this
// one (the job's supervisor); invalid when it cannot be had.
[[nodiscard]] platform::Fd hold_workspace(const std::filesystem::path& workspace);

// Removes the workspaces under the system temporary directory that are this
// user's and that nobody holds: left by a copy of the program that was killed
// along with its job's supervisor, or that a removal could not finish. Each is
// checked and removed through descriptors, never by following a link, so no
// entry another user puts in its place is touched. How many were removed.
int remove_stale_workspaces();

}  // namespace ombrix::worker
