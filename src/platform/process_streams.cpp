#include "platform/process_streams.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/process_detached.h"
#include "platform/utf8.h"

namespace ombrix::platform {

namespace {

constexpr size_t kReadBuffer = 8192;

// Reads what is available, retrying interrupted reads: bytes read, or 0 at the
// end of the stream or on an error, either of which ends the reading.
size_t read_some(const Fd& pipe, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(pipe.get(), buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return 0;
  }
}

void write_all(const Fd& pipe, std::string_view text) {
  // A child that closes its input must give us EPIPE rather than end the
  // program, whatever the program's own SIGPIPE disposition. The signal stays
  // pending on this thread and vanishes with it.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  while (!text.empty()) {
    const ssize_t n = ::write(pipe.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::string read_all(const Fd& pipe) {
  std::string bytes;
  char buffer[kReadBuffer];
  while (const size_t n = read_some(pipe, buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

std::string read_tail(const Fd& pipe, size_t keep) {
  std::string kept;
  char buffer[kReadBuffer];
  while (const size_t n = read_some(pipe, buffer, sizeof buffer)) {
    kept.append(buffer, n);
    if (kept.size() > keep) kept.erase(0, kept.size() - keep);
  }
  return decode_utf8_lossy(kept);
}

// Hands one finished line over; false when reading must stop.
bool deliver(std::string& line, QueueSender<std::string>& lines) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!is_valid_utf8(line)) return false;
  return lines.send(std::exchange(line, {}));
}

void read_lines(const Fd& pipe, QueueSender<std::string>& lines) {
  std::string line;
  char buffer[kReadBuffer];
  while (const size_t n = read_some(pipe, buffer, sizeof buffer)) {
    std::string_view chunk(buffer, n);
    for (size_t end; (end = chunk.find('\n')) != std::string_view::npos; chunk.remove_prefix(end + 1)) {
      line.append(chunk.substr(0, end));
      if (!deliver(line, lines)) return;
    }
    line.append(chunk);
  }
  if (!line.empty()) deliver(line, lines);
}

}  // namespace

bool write_input_detached(Fd pipe, std::string text) {
  return start_detached([pipe = std::move(pipe), text = std::move(text)]() mutable {
    write_all(pipe, text);
    pipe.reset();
  });
}

std::optional<OneShotReceiver<std::string>> read_to_end_detached(Fd pipe) {
  auto [sender, receiver] = make_one_shot<std::string>();
  const bool started = start_detached([pipe = std::move(pipe), sender = std::move(sender)]() mutable {
    sender.send(read_all(pipe));
    pipe.reset();
  });
  if (!started) return std::nullopt;
  return std::move(receiver);
}

std::optional<OneShotReceiver<std::string>> read_tail_detached(Fd pipe, size_t keep) {
  auto [sender, receiver] = make_one_shot<std::string>();
  const bool started = start_detached([pipe = std::move(pipe), sender = std::move(sender), keep]() mutable {
    std::string tail = read_tail(pipe, keep);
    pipe.reset();
    sender.send(std::move(tail));
  });
  if (!started) return std::nullopt;
  return std::move(receiver);
}

std::optional<QueueReceiver<std::string>> read_lines_detached(Fd pipe) {
  auto [sender, receiver] = make_queue<std::string>();
  const bool started = start_detached([pipe = std::move(pipe), sender = std::move(sender)]() mutable {
    read_lines(pipe, sender);
    // Closing the pipe first: a child still writing learns at once that nobody reads.
    pipe.reset();
  });
  if (!started) return std::nullopt;
  return std::move(receiver);
}

}  // namespace ombrix::platform
