#pragma once
// The three helper threads of an engine run, one per standard stream of the
// tool. Each owns its pipe end, closes it when done and ends by itself; none is
// ever joined. Each start function reports a thread that could not be started,
// and then has already closed the pipe.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/channel_one_shot.h"
#include "platform/channel_queue.h"
#include "platform/fd.h"

namespace ombrix::worker {

// Writes all of `text` to `pipe` and closes it; stops at the first error (the
// tool may close its input early). False when no thread could be started.
[[nodiscard]] bool write_input_detached(platform::Fd pipe, std::string text);

// Reads `pipe` to its end keeping only the last `keep` bytes, then sends them
// once as text (ill-formed UTF-8 replaced).
[[nodiscard]] std::optional<platform::OneShotReceiver<std::string>> read_tail_detached(platform::Fd pipe,
                                                                                       size_t keep);

// Sends each line of `pipe` in order, without its line feed and one carriage
// return before it; a last line without a line feed counts. Stops, closing the
// channel, at the end of the stream, a read error, the first line that is not
// valid UTF-8, or once the receiver is gone.
[[nodiscard]] std::optional<platform::QueueReceiver<std::string>> read_lines_detached(platform::Fd pipe);

}  // namespace ombrix::worker
