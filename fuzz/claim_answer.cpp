// The answer to a claim as the service sends it, and the job in it: the body
// read as the service client reads it, then the claim read from its value.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "fuzz_input.h"
#include "worker/answer_body.h"
#include "worker/messages.h"

namespace {

// The values in `value`, containers included, and the deepest nesting of a
// value, counted as the reader counts them.
void measure(const nlohmann::json& value, int depth, std::size_t& values, int& deepest) {
  ++values;
  if (depth > deepest) deepest = depth;
  if (value.is_structured()) {
    for (const auto& element : value) measure(element, depth + 1, values, deepest);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::text(data, size);
  auto read = ombrix::worker::read_answer_body(text);
  const auto* answer = std::get_if<nlohmann::json>(&read);
  if (answer == nullptr) return 0;
  // What the reader lets through stays within its bounds, and is what
  // nlohmann's own parser makes of the same text.
  std::size_t values = 0;
  int deepest = 0;
  measure(*answer, 0, values, deepest);
  if (values > ombrix::worker::kMaxAnswerValues || deepest > ombrix::worker::kMaxAnswerDepth) __builtin_trap();
  if (*answer != nlohmann::json::parse(text, nullptr, false)) __builtin_trap();

  (void)ombrix::worker::read_allowed(*answer);
  const ombrix::worker::ClaimAnswer claim = ombrix::worker::read_claim(*answer);
  if (const auto* job = std::get_if<ombrix::engines::Job>(&claim)) {
    // What the run is given must hold what the reader promises.
    if (job->engine == nullptr || job->timeout_seconds < 30 || job->timeout_seconds > 600) __builtin_trap();
  }
  return 0;
}
