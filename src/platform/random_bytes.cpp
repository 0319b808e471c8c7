#include "platform/random_bytes.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix::platform {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Reads until `out` is full: both sources may return fewer bytes than asked
// (getrandom caps one call at 32 MiB) or be interrupted by a signal.
template <typename Read>
std::error_code fill(std::vector<std::uint8_t>& out, Read read) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = read(out.data() + filled, out.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (got == 0) return std::make_error_code(std::errc::io_error);
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

std::error_code fill_from_device(std::vector<std::uint8_t>& out) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  const std::error_code error =
      fill(out, [fd](std::uint8_t* at, std::size_t n) { return ::read(fd, at, n); });
  ::close(fd);
  return error;
}

}  // namespace

RandomBytes random_bytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  std::error_code error =
      fill(out, [](std::uint8_t* at, std::size_t n) { return ::getrandom(at, n, 0); });
  // Kernels before 3.17 lack the call; their random device is the same source.
  if (error == std::errc::function_not_supported) error = fill_from_device(out);
  if (error) return error;
  return out;
}

}  // namespace ombrix::platform
