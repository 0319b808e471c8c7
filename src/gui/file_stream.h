#pragma once
// A file's bytes through a socket that a main loop can poll, read from the
// file on a thread of its own.

#include <cstdint>

#include "platform/fd.h"

namespace ombrix::gui {

// The read end of a socket pair that carries at most `length` bytes of
// `file`, then its end; invalid when no socket or thread could be made. The
// thread ends when the bytes are sent or the reader has gone (its send
// fails, with no signal), closing the file and its end.
[[nodiscard]] platform::Fd stream_file(platform::Fd file, std::uint64_t length);

}  // namespace ombrix::gui
