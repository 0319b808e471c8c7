// Failure classification over any text a tool may print.

#include <cstddef>
#include <cstdint>

#include "engines/classify_failure.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)ombrix::engines::classify_failure(fuzz::text(data, size));
  return 0;
}
