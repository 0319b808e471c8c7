// The answer to a claim as the service sends it, and the job in it.

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "fuzz_input.h"
#include "worker/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto answer = nlohmann::json::parse(fuzz::text(data, size), nullptr, false);
  if (answer.is_discarded()) return 0;
  (void)ombrix::worker::read_allowed(answer);
  const ombrix::worker::ClaimAnswer claim = ombrix::worker::read_claim(answer);
  if (const auto* job = std::get_if<ombrix::engines::Job>(&claim)) {
    // What the run is given must hold what the reader promises.
    if (job->engine == nullptr || job->timeout_seconds < 30 || job->timeout_seconds > 600) __builtin_trap();
  }
  return 0;
}
