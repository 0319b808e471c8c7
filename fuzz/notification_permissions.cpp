// notification-permissions.json as the window reads it before it appears.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "scratch_dir.h"
#include "window/permissions.h"

// Round-trips arbitrary bytes through a real file, the choices loader and the serialiser; the text
// is dropped, so only a fault inside those calls fails an input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::scratch_dir() / "notification-permissions.json";
  // The temporary stream closes when this statement ends, so the bytes are on file before the
  // load.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  const ombrix::window::NotificationChoices choices = ombrix::window::load_notification_choices(file);
  (void)choices.serialize();
  return 0;
}
