#pragma once
// Helper threads that serve one child process's standard streams: feeding its
// input, and draining its output whole, as lines or as a tail. Each helper owns
// its pipe end, closes it when done and ends by itself; none is ever joined,
// and each talks to its starter only through a channel. Every start function
// reports a thread that could not be started, and has then closed the pipe.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/channel_one_shot.h"
#include "platform/channel_queue.h"
#include "platform/fd.h"

namespace ombrix::platform {

// Writes all of `text` to `pipe` and closes it; stops at the first error (the
// child may close its input early). False when no thread could be started.
[[nodiscard]] bool write_input_detached(Fd pipe, std::string text);

// Reads `pipe` to end of stream (or to the first read error), then closes the
// pipe and sends every byte read, once.
[[nodiscard]] std::optional<OneShotReceiver<std::string>> read_to_end_detached(Fd pipe);

// Reads `pipe` to its end keeping only the last `keep` bytes, then sends them
// once as text (ill-formed UTF-8 replaced).
[[nodiscard]] std::optional<OneShotReceiver<std::string>> read_tail_detached(Fd pipe, size_t keep);

// Sends each line of `pipe` in order, without its line feed and one carriage
// return before it; a last line without a line feed counts. Stops, closing the
// channel, at the end of the stream, a read error, the first line that is not
// valid UTF-8, or once the receiver is gone.
[[nodiscard]] std::optional<QueueReceiver<std::string>> read_lines_detached(Fd pipe);

}  // namespace ombrix::platform
