// .window-state.json as the window reads it before it appears.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "gui/window_geometry.h"
#include "scratch_dir.h"

// Feeds each input to the geometry loader by way of a file, then serialises whatever was loaded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::scratch_dir() / ".window-state.json";
  // The path is reused within a process: a 5-byte input after a 9-byte one must leave 5 bytes.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  (void)ombrix::gui::serialize_window_geometries(ombrix::gui::load_window_geometries(file));
  return 0;
}
