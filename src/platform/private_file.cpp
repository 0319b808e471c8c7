#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd.h"

namespace ombrix::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code write_private_file(const std::filesystem::path& path, std::string_view content) {
  Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
  if (!file.valid()) return last_error();
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return last_error();
  if ((status.st_mode & 077) != 0 && ::fchmod(file.get(), status.st_mode & 0700) != 0) return last_error();
  while (!content.empty()) {
    const ssize_t n = ::write(file.get(), content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    content.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(file.release()) != 0 && errno != EINTR) return last_error();
  return {};
}

}  // namespace ombrix::platform
