/*
 * Collects everything a pipe delivers into one string on a detached thread. The pipe and the
 * channel's sender move into the thread's work, so when no thread starts, both are destroyed with
 * it and the caller gets no receiver to wait on.
 */
#include "platform/process_output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/process_detached.h"

namespace ombrix::platform {
namespace {

constexpr size_t kReadBuffer = 8192;

std::string read_all(const Fd& pipe) {
  std::string bytes;
  char buffer[kReadBuffer];
  for (;;) {
    const ssize_t n = read(pipe.get(), buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      // A signal came before any byte did; what was collected so far is kept.
      continue;
    } else {
      return bytes;  // end of stream, or an error that ends the reading
    }
  }
}

}  // namespace

std::optional<OneShotReceiver<std::string>> read_to_end_detached(Fd pipe) {
  auto [sender, receiver] = make_one_shot<std::string>();
  const bool started = start_detached([pipe = std::move(pipe), sender = std::move(sender)]() mutable {
    sender.send(read_all(pipe));
    pipe.reset();
  });
  if (!started) return std::nullopt;
  return std::move(receiver);
}

}  // namespace ombrix::platform
