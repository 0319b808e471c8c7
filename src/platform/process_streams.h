#pragma once
// Helper threads that serve one child process's standard streams: feeding its
// input, and draining its output whole, as lines or as a tail. Each helper owns
// its pipe end, closes it when done and ends by itself; none is ever joined,
// and each talks to its starter only through a channel. Every start function
// reports a thread that could not be started, and has then closed the pipe.
// Each reader holds a bounded amount of memory whatever the child writes, and
// stops within a fraction of a second of its receiver going away, even while
// something still holds the other end of the pipe open and silent.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "platform/channel_one_shot.h"
#include "platform/channel_queue.h"
#include "platform/fd.h"

namespace ombrix::platform {

// Writes all of `text` to `pipe` and closes it; stops at the first error (the
// child may close its input early). False when no thread could be started.
[[nodiscard]] bool write_input_detached(Fd pipe, std::string text);

// How often a reader waiting on a silent pipe looks whether its receiver has gone.
inline constexpr std::chrono::milliseconds kReaderCheck{100};

// Reads `pipe` to end of stream (or to the first read error), then closes the
// pipe and sends the first `keep` bytes read, once; the rest is read and
// dropped. A cut falls before a UTF-8 sequence it would split.
[[nodiscard]] std::optional<OneShotReceiver<std::string>> read_to_end_detached(Fd pipe, size_t keep);

// Reads `pipe` to its end keeping only the last `keep` bytes, then sends them
// once as text (ill-formed UTF-8 replaced).
[[nodiscard]] std::optional<OneShotReceiver<std::string>> read_tail_detached(Fd pipe, size_t keep);

// A line longer than the reader's limit: it was not kept, and reading stopped.
struct LineTooLong {};
using StreamLine = std::variant<std::string, LineTooLong>;

[[nodiscard]] inline size_t queue_weight(const StreamLine& line) {
  const auto* text = std::get_if<std::string>(&line);
  return text ? text->size() : 0;
}

struct LineLimits {
  size_t longest_line = size_t{64} << 20;
  // What the channel holds before the reader waits for its receiver, and with
  // it the tool, whose writes then block on the full pipe.
  size_t channel_bytes = size_t{4} << 20;
  // Free bytes kept after each line's text, so that a parser which reads a
  // little past the end can take the line as it is.
  size_t padding = 0;
};

// Sends each line of `pipe` in order, without its line feed and one carriage
// return before it; a last line without a line feed counts. Stops, closing the
// channel, at the end of the stream, a read error, the first line that is not
// valid UTF-8, a line longer than `limits.longest_line` (sending LineTooLong
// in its place), or once the receiver is gone.
[[nodiscard]] std::optional<QueueReceiver<StreamLine>> read_lines_detached(Fd pipe, const LineLimits& limits);

}  // namespace ombrix::platform
