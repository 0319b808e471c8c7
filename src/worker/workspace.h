#pragma once
// A job's scratch directory: $TMPDIR/ombrix-agent-<16 hex digits> with `work`
// inside. It holds the job's bearer token, so it is private to the user, never
// reused, and removed with everything in it when the owner goes away.

#include <filesystem>
#include <optional>
#include <utility>

namespace ombrix::worker {

class Workspace {
 public:
  Workspace(Workspace&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  Workspace& operator=(Workspace&&) = delete;
  Workspace(const Workspace&) = delete;
  ~Workspace();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  friend std::optional<Workspace> make_workspace();
  explicit Workspace(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Makes a fresh workspace under the system temporary directory (TMPDIR, else
// /tmp): the directory itself with mode 0700 (an existing one is an error, not
// reused), and `work` inside it. Nothing when random bytes or the directories
// cannot be had.
[[nodiscard]] std::optional<Workspace> make_workspace();

}  // namespace ombrix::worker
