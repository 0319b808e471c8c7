// The claude adapter's reading of the tool's event lines.

#include "engine_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::interpret_stream("claude_code", data, size);
  return 0;
}
