#include "platform/fd.h"

#include <fcntl.h>
#include <unistd.h>

namespace ombrix::platform {
namespace {

// The standard streams may be closed in an odd start-up, in which case a new
// descriptor could take slot 0, 1 or 2; move it above them.
Fd above_standard_streams(Fd fd) {
  if (!fd.valid() || fd.get() > 2) return fd;
  return Fd(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
}

}  // namespace

void Fd::reset(int fd) {
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::optional<Pipe> make_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  Pipe pipe{above_standard_streams(Fd(ends[0])), above_standard_streams(Fd(ends[1]))};
  if (!pipe.read_end.valid() || !pipe.write_end.valid()) return std::nullopt;
  return pipe;
}

Fd open_null_device() {
  return above_standard_streams(Fd(::open("/dev/null", O_RDWR | O_CLOEXEC)));
}

}  // namespace ombrix::platform
