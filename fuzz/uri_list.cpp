// A file list as another program offers it on the clipboard or in a drop
// (text/uri-list, x-special/gnome-copied-files): only absolute local paths
// without a NUL come out, never more than asked for.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "gui/file_offer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::size_t kLimit = 8;
  const ombrix::gui::UriPaths paths = ombrix::gui::local_paths_from_uri_list(fuzz::text(data, size), kLimit);
  if (paths.paths.size() > kLimit) __builtin_trap();
  for (const std::string& path : paths.paths) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) __builtin_trap();
  }
  return 0;
}
