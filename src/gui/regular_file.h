#pragma once
// What is at a path another program named (a pasted or dropped file), looked
// at without ever waiting on it: only a regular file is opened, and that
// without blocking, so that a FIFO or a device swapped in between never
// holds a thread; symbolic links are followed.

#include <cstdint>
#include <optional>
#include <string>

#include "gui/file_handover.h"
#include "gui/file_offer.h"
#include "platform/fd.h"

namespace ombrix::gui {

struct RegularFile {
  platform::Fd fd;  // open for reading, blocking reads
  DiskFile identity;
  std::uint64_t size = 0;
};

// The regular file at `path`, open; when `expect` is given, only while the
// path still leads to that same file. Nothing for anything else.
[[nodiscard]] std::optional<RegularFile> open_regular_file(const std::string& path,
                                                           const DiskFile* expect = nullptr);

struct PathFacts {
  FileFacts facts;
  DiskFile identity;  // for a regular file
  std::string head;   // its first bytes (at most kHeadBytes), for its type
};

// The first bytes kept of a regular file: enough to tell its type.
inline constexpr std::size_t kHeadBytes = 4096;

// What is at `path`: a folder, something else that is no file (a device, a
// FIFO, a socket), a regular file (its size, identity and first bytes), or
// unreadable (missing, no permission).
[[nodiscard]] PathFacts look_at_path(const std::string& path);

}  // namespace ombrix::gui
