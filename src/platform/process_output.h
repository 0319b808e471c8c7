#pragma once
// Draining a child's output pipe on a detached thread.

#include <optional>
#include <string>

#include "platform/channel_one_shot.h"
#include "platform/fd.h"

namespace ombrix::platform {

// Reads `pipe` to end of stream (or to the first read error) on a detached
// thread, which then closes the pipe and sends every byte read, once. Nothing
// when the thread cannot be started; the pipe is closed then.
[[nodiscard]] std::optional<OneShotReceiver<std::string>> read_to_end_detached(Fd pipe);

}  // namespace ombrix::platform
