#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fd.h"

namespace ombrix::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// The content of the regular file at `path` if it holds at most `limit`
// bytes (and, with `own_only`, if this user owns it), or why not, and what
// fstat said of it; see read_private_file().
OwnFile read_bounded(const std::filesystem::path& path, std::size_t limit, bool own_only, struct stat& status) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
  if (!file.valid()) return {std::nullopt, errno == ELOOP ? "a symbolic link" : std::strerror(errno)};
  if (::fstat(file.get(), &status) != 0) return {std::nullopt, std::strerror(errno)};
  if (!S_ISREG(status.st_mode)) return {std::nullopt, "not a regular file"};
  if (own_only && status.st_uid != ::geteuid()) return {std::nullopt, "another user's file"};
  if (static_cast<std::size_t>(status.st_size) > limit) return {std::nullopt, "too large"};
  // The buffer starts at the size fstat gave, not at the limit (the journal's
  // is 128 MiB, and a record is a few KB), and grows only while the file does;
  // one byte past the limit tells a file that grew past it since fstat.
  std::string content(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t got = 0;
  while (got <= limit) {
    if (got == content.size()) content.resize(std::min(content.size() * 2, limit + 1));
    const ssize_t n = ::read(file.get(), content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {std::nullopt, std::strerror(errno)};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return {std::nullopt, "too large"};
  content.resize(got);
  return {std::move(content), {}};
}

}  // namespace

std::error_code make_private_folder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (!error) {
    std::filesystem::permissions(path, std::filesystem::perms::group_all | std::filesystem::perms::others_all,
                                 std::filesystem::perm_options::remove, error);
  }
  return error;
}

std::error_code write_private_file(const std::filesystem::path& path, std::string_view content) {
  Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
  if (!file.valid()) return last_error();
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return last_error();
  if ((status.st_mode & 077) != 0 && ::fchmod(file.get(), status.st_mode & 0700) != 0) return last_error();
  if (std::error_code error = write_all(file.get(), content)) return error;
  if (::close(file.release()) != 0 && errno != EINTR) return last_error();
  return {};
}

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view content) {
  // mkstemp: a fresh name, O_EXCL, mode 0600.
  std::string temporary = path.native() + ".XXXXXX";
  Fd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.valid()) return last_error();
  std::error_code error = write_all(file.get(), content);
  if (!error && ::fsync(file.get()) != 0) error = last_error();
  if (!error && ::close(file.release()) != 0 && errno != EINTR) error = last_error();
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = last_error();
  if (error) ::unlink(temporary.c_str());
  return error;
}

std::optional<std::string> read_private_file(const std::filesystem::path& path, std::size_t limit) {
  struct stat status {};
  return read_bounded(path, limit, false, status).content;
}

OwnFile read_own_file(const std::filesystem::path& path, std::size_t limit) {
  struct stat status {};
  return read_bounded(path, limit, true, status);
}

std::error_code remove_private_file_if(const std::filesystem::path& path, std::size_t limit,
                                       const std::function<bool(std::string_view)>& holds) {
  struct stat read_status {};
  const std::optional<std::string> content = read_bounded(path, limit, false, read_status).content;
  if (!content || !holds(*content)) return {};
  // A replacement renamed over the name has another inode. (One that lands
  // between this look and the unlink is not seen: the window is a system
  // call wide.)
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT ? std::error_code() : last_error();
  if (named.st_dev != read_status.st_dev || named.st_ino != read_status.st_ino) return {};
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
  return {};
}

}  // namespace ombrix::platform
