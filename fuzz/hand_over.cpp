// What a window's process hands over to the background host across the exec.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/hand_over.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto hand_over = ombrix::host::read_hand_over(text)) {
    // What is read is what would be written again.
    if (ombrix::host::read_hand_over(ombrix::host::hand_over_text(*hand_over)) != hand_over) __builtin_trap();
  }
  return 0;
}
