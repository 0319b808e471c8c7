#include "platform/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ombrix::platform {
namespace {

// How deep the removal descends: each level holds a descriptor and a small
// buffer on the stack. Far deeper than the trees tools make (paths past 4 KiB
// are awkward for every program).
constexpr int kMaxDepth = 256;
// A directory's entries are read again after a sweep that removed some, since
// a directory read while entries go may skip some of the rest; entries that
// keep appearing (something still writing there) end it after this many.
constexpr int kMaxSweeps = 8;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens the directory `name` in `parent` for reading, without following a link.
// A directory its owner may not read is first given read, write and search
// rights through a handle that needs none, and then opened through that very
// handle, so no other entry put in its place meanwhile is opened instead.
int open_directory(int parent, const char* name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  const int fd = openat(parent, name, flags);
  if (fd >= 0 || errno != EACCES) return fd;
  const int handle = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return -1;
  // "/proc/self/fd/<handle>", written without a library call.
  char path[32] = "/proc/self/fd/";
  char digits[12];
  int count = 0;
  unsigned int n = static_cast<unsigned int>(handle);
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  size_t at = std::strlen(path);
  while (count > 0) path[at++] = digits[--count];
  path[at] = '\0';
  int opened = -1;
  if (chmod(path, S_IRWXU) == 0) opened = open(path, flags & ~O_NOFOLLOW);
  const int error = errno;
  close(handle);
  errno = error;
  return opened;
}

// Gives the owner of the open directory the rights that removing its entries
// takes (write and search); failures are left to the removals to meet.
void allow_owner(int directory) {
  struct stat status {};
  if (fstat(directory, &status) == 0 && (status.st_mode & S_IRWXU) != S_IRWXU) {
    (void)fchmod(directory, (status.st_mode & 07777) | S_IRWXU);
  }
}

bool remove_entry(int parent, const char* name, int depth);

bool empty_at_depth(int directory, const char* last, int depth);

bool remove_directory_at_depth(int parent, const char* name, const char* last, int depth) {
  const int fd = open_directory(parent, name);
  if (fd < 0) return errno == ENOENT;
  const bool empty = empty_at_depth(fd, last, depth);
  close(fd);
  return empty && (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool remove_entry(int parent, const char* name, int depth) {
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  return depth < kMaxDepth && remove_directory_at_depth(parent, name, nullptr, depth + 1);
}

struct Sweep {
  int removed = 0;
  int left = 0;
};

// One reading of the directory that removes what it can of its entries other
// than `last`: its files only, or everything, directories with all they hold.
Sweep sweep(int directory, const char* last, bool directories, int depth) {
  Sweep result;
  if (lseek(directory, 0, SEEK_SET) != 0) {
    result.left = 1;
    return result;
  }
  alignas(8) char entries[1024];
  for (;;) {
    const long got = syscall(SYS_getdents64, directory, entries, sizeof entries);
    if (got < 0) ++result.left;
    if (got <= 0) return result;
    for (long offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (is_dot_or_dot_dot(name) || (last != nullptr && std::strcmp(name, last) == 0)) continue;
      if (!directories) {
        if (entry->d_type == DT_DIR) continue;
        if (unlinkat(directory, name, 0) == 0 || errno == ENOENT) {
          ++result.removed;
        } else if (errno != EISDIR) {
          ++result.left;
        }
        continue;
      }
      if (remove_entry(directory, name, depth)) {
        ++result.removed;
      } else {
        ++result.left;
      }
    }
  }
}

// Sweeps until nothing is left or a sweep removes nothing more. True when
// nothing is left.
bool sweep_until_done(int directory, const char* last, bool directories, int depth) {
  for (int round = 0; round < kMaxSweeps; ++round) {
    const Sweep result = sweep(directory, last, directories, depth);
    if (result.left == 0) return true;
    if (result.removed == 0) return false;
  }
  return false;
}

bool empty_at_depth(int directory, const char* last, int depth) {
  allow_owner(directory);
  // Files first: the ones a job keeps at the top (its token among them) must
  // not wait on a subtree that cannot be removed.
  (void)sweep_until_done(directory, last, false, depth);
  if (!sweep_until_done(directory, last, true, depth)) return false;
  return last == nullptr || remove_entry(directory, last, depth);
}

}  // namespace

bool empty_directory(int directory, const char* last) noexcept { return empty_at_depth(directory, last, 0); }

bool remove_directory_at(int parent, const char* name, const char* last) noexcept {
  return remove_directory_at_depth(parent, name, last, 0);
}

}  // namespace ombrix::platform
