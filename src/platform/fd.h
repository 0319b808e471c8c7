#pragma once
// A move-only owner of one file descriptor, and close-on-exec pipes.

#include <optional>
#include <utility>

namespace ombrix::platform {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held so far (close errors are not actionable here) and takes `fd`.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

// Both ends close-on-exec and numbered 3 or higher, so that a child's standard
// streams can be wired from them without one end landing on another's slot.
[[nodiscard]] std::optional<Pipe> make_pipe();

// Opens the null device close-on-exec, read-write, numbered 3 or higher.
[[nodiscard]] Fd open_null_device();

}  // namespace ombrix::platform
