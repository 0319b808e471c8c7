// Reading the answer to a claim and the job in it.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engines/catalogue.h"
#include "platform/json_members.h"
#include "product/service_api.h"
#include "worker/messages.h"

namespace ombrix::worker {

namespace {

using nlohmann::json;

constexpr uint64_t kMinTimeoutSeconds = 30;
constexpr uint64_t kMaxTimeoutSeconds = 600;
constexpr uint64_t kDefaultTimeoutSeconds = 300;

// The member's string, copied out; nothing when it is absent or not a string.
std::optional<std::string> string_member(const json& object, std::string_view key) {
  const std::string* value = platform::json_string(object, key);
  if (value == nullptr) return std::nullopt;
  return *value;
}

bool is_tool_name(const json& value) {
  if (!value.is_string()) return false;
  const auto& name = value.get_ref<const std::string&>();
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// The reader keeps integer syntax apart from fractions and exponents (3.0 and
// 1e2 arrive as floats) and turns integers too large for 64 bits into floats,
// so the number's type tells exactly whether it was written as a fitting integer.
std::optional<int64_t> signed_integer(const json& value) {
  if (value.is_number_unsigned()) {
    uint64_t n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

uint64_t timeout_seconds(const json& job) {
  const json* value = platform::json_member(job, "timeoutSeconds");
  if (!value) return kDefaultTimeoutSeconds;
  if (value->is_number_unsigned()) {
    return std::clamp(value->get<uint64_t>(), kMinTimeoutSeconds, kMaxTimeoutSeconds);
  }
  // "-0" is read as a signed zero, yet it is not a negative integer.
  if (value->is_number_integer() && value->get<int64_t>() == 0) return kMinTimeoutSeconds;
  return kDefaultTimeoutSeconds;
}

// Examines the members in the order token, tools, turn, hop, engine,
// instructions, prompt; the first that fails makes the whole job invalid.
std::optional<engines::Job> parse_job(const json& value) {
  if (!value.is_object()) return std::nullopt;
  engines::Job job;

  auto token = string_member(value, "token");
  if (!token || !token->starts_with(product::kToolServerTokenPrefix)) return std::nullopt;
  job.token = std::move(*token);

  const json* tools = platform::json_member(value, "tools");
  if (!tools || !tools->is_array()) return std::nullopt;
  for (const json& tool : *tools) {
    if (is_tool_name(tool)) job.tools.push_back(tool.get<std::string>());
  }

  auto turn = string_member(value, "turn");
  if (!turn) return std::nullopt;
  job.turn = std::move(*turn);

  const json* hop_value = platform::json_member(value, "hop");
  std::optional<int64_t> hop = hop_value ? signed_integer(*hop_value) : std::nullopt;
  if (!hop) return std::nullopt;
  job.hop = *hop;

  auto engine_id = string_member(value, "engine");
  job.engine = engine_id ? engines::find_engine(*engine_id) : nullptr;
  if (job.engine == nullptr) return std::nullopt;

  auto instructions = string_member(value, "instructions");
  if (!instructions) return std::nullopt;
  job.instructions = std::move(*instructions);

  auto prompt = string_member(value, "prompt");
  if (!prompt) return std::nullopt;
  job.prompt = std::move(*prompt);

  job.timeout_seconds = timeout_seconds(value);
  return job;
}

}  // namespace

ClaimAnswer read_claim(const json& answer) {
  // An answer that is not an object has none of the members.
  if (!answer.is_object()) return NoWork{};
  if (platform::json_member(answer, "refusal")) return Refused{};
  const json* job = platform::json_member(answer, "job");
  if (!job || job->is_null()) return NoWork{};
  std::optional<engines::Job> parsed = parse_job(*job);
  if (!parsed) return InvalidJob{};
  return std::move(*parsed);
}

}  // namespace ombrix::worker
