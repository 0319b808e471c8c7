// agents.json as the pairing store reads it at start.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_input.h"
#include "platform/url.h"
#include "scratch_dir.h"
#include "worker/pairing_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ombrix::url::Url origin = std::get<ombrix::url::Url>(ombrix::url::Url::parse("https://ombrix.app/"));
  const std::filesystem::path file = fuzz::scratch_dir() / "agents.json";
  // Truncation drops what a longer earlier input left at this path, and the temporary stream
  // closes at the end of the statement, so the bytes are in the file before the store opens it.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  const auto store = ombrix::worker::open_pairing_store(origin, file);
  (void)store->paired_device();
  return 0;
}
