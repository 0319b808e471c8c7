#include "worker/workspace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <variant>

#include "platform/random_bytes.h"
#include "platform/remove_tree.h"

namespace ombrix::worker {

namespace {

std::filesystem::path temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
  return out;
}

constexpr std::string_view kPrefix = "ombrix-agent-";

bool is_workspace_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + 16) return false;
  return name.substr(kPrefix.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

constexpr int kLockFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

platform::Fd open_lock(const std::filesystem::path& file, int flags) {
  return platform::Fd(::open(file.c_str(), flags | kLockFlags, 0600));
}

// The lock appears under its name already held, so nobody can take it for
// free in between.
platform::Fd create_lock(const std::filesystem::path& workspace) {
  const std::filesystem::path fresh = workspace / "lock.new";
  platform::Fd lock = open_lock(fresh, O_RDWR | O_CREAT | O_EXCL);
  if (!lock.valid() || ::flock(lock.get(), LOCK_SH) != 0) return {};
  if (::rename(fresh.c_str(), (workspace / kWorkspaceLock).c_str()) != 0) return {};
  return lock;
}

}  // namespace

Workspace::~Workspace() {
  if (!path_.empty()) (void)remove_workspace(path_);
}

bool remove_workspace(const std::filesystem::path& workspace) {
  return platform::remove_directory_at(AT_FDCWD, workspace.c_str(), kWorkspaceLock);
}

std::optional<Workspace> make_workspace() {
  auto bytes = platform::random_bytes(8);
  const auto* random = std::get_if<std::vector<std::uint8_t>>(&bytes);
  if (!random) return std::nullopt;

  const std::filesystem::path parent = temp_dir();
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return std::nullopt;
  std::filesystem::path path = parent / ("ombrix-agent-" + hex(*random));
  // mkdir, not create_directories: an entry that already exists (perhaps
  // someone else's, perhaps a link) must fail rather than be used.
  if (::mkdir(path.c_str(), 0700) != 0) return std::nullopt;
  Workspace workspace(path);
  workspace.lock_ = create_lock(path);
  if (!workspace.lock_.valid()) return std::nullopt;
  if (::mkdir((path / "work").c_str(), 0700) != 0) return std::nullopt;  // removed by ~Workspace
  return workspace;
}

platform::Fd hold_workspace(const std::filesystem::path& workspace) {
  platform::Fd lock = open_lock(workspace / kWorkspaceLock, O_RDONLY);
  if (lock.valid() && ::flock(lock.get(), LOCK_SH | LOCK_NB) != 0) lock.reset();
  return lock;
}

int remove_stale_workspaces() {
  const platform::Fd parent(::open(temp_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return 0;
  // The listing reads its own descriptor, so that the one removals are made
  // through stays as it is.
  DIR* listing = ::fdopendir(::fcntl(parent.get(), F_DUPFD_CLOEXEC, 0));
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (!is_workspace_name(name)) continue;
    // Opened without following a link, then checked through the descriptor:
    // what is checked is what is emptied, whatever the name points to later.
    const platform::Fd workspace(::openat(parent.get(), name, O_RDONLY | O_DIRECTORY | kLockFlags));
    struct stat status {};
    if (!workspace.valid() || ::fstat(workspace.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid()) {
      continue;
    }
    // No lock file: made by a copy that has not locked it yet, or by another
    // program; either way not provably over.
    const platform::Fd lock(::openat(workspace.get(), kWorkspaceLock, O_RDONLY | kLockFlags));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (!platform::empty_directory(workspace.get(), kWorkspaceLock)) continue;
    if (::unlinkat(parent.get(), name, AT_REMOVEDIR) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace ombrix::worker
