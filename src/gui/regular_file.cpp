#include "gui/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix::gui {

std::optional<RegularFile> open_regular_file(const std::string& path, const DiskFile* expect) {
  platform::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  RegularFile file;
  file.identity = {path, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (expect != nullptr && (file.identity.device != expect->device || file.identity.inode != expect->inode)) {
    return std::nullopt;
  }
  // Reads of a regular file never wait on another program; blocking ones
  // are what the readers expect.
  if (::fcntl(fd.get(), F_SETFL, 0) != 0) return std::nullopt;
  file.size = static_cast<std::uint64_t>(st.st_size);
  file.fd = std::move(fd);
  return file;
}

PathFacts look_at_path(const std::string& path) {
  PathFacts found;
  found.facts.path = path;
  found.identity.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return found;  // unreadable
  if (S_ISDIR(st.st_mode)) {
    found.facts.kind = FileKind::folder;
    return found;
  }
  // A device may do something when it is opened: what is no regular file is
  // never opened.
  if (!S_ISREG(st.st_mode)) {
    found.facts.kind = FileKind::other;
    return found;
  }
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return found;
  found.head.resize(kHeadBytes);
  ssize_t got = -1;
  do {
    got = ::read(file->fd.get(), found.head.data(), found.head.size());
  } while (got < 0 && errno == EINTR);
  found.head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  found.facts.kind = FileKind::regular;
  found.facts.size = file->size;
  found.identity = file->identity;
  return found;
}

}  // namespace ombrix::gui
