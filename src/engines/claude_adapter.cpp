#include "engines/claude_adapter.h"

#include <array>
#include <nlohmann/json.hpp>

#include "engines/event_members.h"
#include "engines/job.h"
#include "platform/ascii.h"
#include "platform/json_members.h"
#include "platform/private_file.h"
#include "platform/utf8.h"

namespace ombrix::engines {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 1> kHelpArgs = {"--help"};
constexpr std::array<std::string_view, 2> kSignInArgs = {"auth", "status"};
// The options every run passes; a tool whose help lacks one is too old.
constexpr std::array<std::string_view, 5> kRequiredFlags = {
    "--output-format", "--mcp-config", "--strict-mcp-config", "--tools", "--allowedTools",
};

// The name of the one tool server the tool is given; its tools are "mcp__<name>__*".
constexpr std::string_view kServerName = "ombrix";
constexpr std::string_view kNoSessionPersistence = "--no-session-persistence";
constexpr std::string_view kMaxTurns = "16";
// The only events that carry the answer or the end of the turn.
constexpr std::string_view kAssistant = "assistant";
constexpr std::string_view kResult = "result";

[[nodiscard]] std::string mcp_config(std::string_view token, std::string_view tool_server_url) {
  json server = {
      {"headers", {{"Authorization", "Bearer " + std::string(token)}}},
      {"type", "http"},
      {"url", tool_server_url},
  };
  json config = {{"mcpServers", {{std::string(kServerName), std::move(server)}}}};
  // Replacing never happens for a token that came from a parsed JSON answer, but
  // it keeps dump() from throwing on any input.
  return config.dump(-1, ' ', false, json::error_handler_t::replace);
}

[[nodiscard]] std::string string_or_empty(const Event& event, std::string_view key) {
  return std::string(string_member(event, key).value_or(std::string_view()));
}

// The assistant's text items of one message, joined by line feeds; nothing when
// the message has no text item.
[[nodiscard]] std::optional<std::string> assistant_text(const Event& event) {
  const std::optional<Event> message = member(event, "message");
  const std::optional<Event> content = message ? member(*message, "content") : std::nullopt;
  simdjson::dom::array items;
  if (!content || content->get_array().get(items) != simdjson::SUCCESS) return std::nullopt;
  std::optional<std::string> joined;
  for (const Event item : items) {
    const std::optional<std::string_view> type = string_member(item, "type");
    const std::optional<std::string_view> text = string_member(item, "text");
    if (type != "text" || !text) continue;
    if (joined) {
      *joined += '\n';
      *joined += *text;
    } else {
      joined = std::string(*text);
    }
  }
  return joined;
}

void interpret_result(const Event& event, RunState& state) {
  std::string result = string_or_empty(event, "result");
  const std::optional<Event> is_error = member(event, "is_error");
  bool failed = false;
  if (is_error && is_error->get_bool().get(failed) != simdjson::SUCCESS) failed = false;
  std::string subtype = string_or_empty(event, "subtype");

  state.turn_ended = true;
  if (!failed && (subtype == "success" || state.answer)) {
    if (!platform::is_blank(result)) state.answer = std::move(result);
    return;
  }
  state.error_text = result.empty() ? std::move(subtype) : std::move(result);
  state.error_interim = false;
}

// `claude auth status` prints a JSON object, possibly after a banner:
// loggedIn false is signed out; true is an API key when authMethod names one,
// else a subscription. Anything else, or no answer, is undetermined.
SignIn read_sign_in(const std::optional<platform::ProbeResult>& answer) {
  if (!answer) return SignIn::undetermined;
  const size_t brace = answer->output.find('{');
  if (brace == std::string::npos) return SignIn::undetermined;
  const std::string_view object = platform::trim_white_space(std::string_view(answer->output).substr(brace));
  // Exactly one JSON value: text after it makes the parse fail.
  const json status = json::parse(object, nullptr, false);
  if (status.is_discarded() || !status.is_object()) return SignIn::undetermined;
  const json* logged_in = platform::json_member(status, "loggedIn");
  if (!logged_in || !logged_in->is_boolean()) return SignIn::undetermined;
  if (!logged_in->get<bool>()) return SignIn::signed_out;
  const std::string* method = platform::json_string(status, "authMethod");
  const std::string lowered = method ? platform::ascii_lower(*method) : std::string();
  const bool api_key = lowered.find("api_key") != std::string::npos || lowered.find("apikey") != std::string::npos;
  return api_key ? SignIn::api_key : SignIn::subscription;
}

std::optional<PreparedRun> prepare(const Job& job, const EngineStatus& status, std::string_view tool_server_url,
                                   const std::filesystem::path& workspace) {
  const std::filesystem::path system_file = workspace / "system.md";
  const std::filesystem::path mcp_file = workspace / "mcp.json";
  // Both files are the user's alone: mcp.json carries the job's bearer token.
  if (platform::write_private_file(system_file, job.instructions)) return std::nullopt;
  if (platform::write_private_file(mcp_file, mcp_config(job.token, tool_server_url))) return std::nullopt;

  PreparedRun run;
  run.args = {
      "-p",
      "--output-format",
      "stream-json",
      "--verbose",
      "--system-prompt-file",
      platform::decode_utf8_lossy(system_file.native()),
      "--mcp-config",
      platform::decode_utf8_lossy(mcp_file.native()),
      "--strict-mcp-config",
      // An empty list switches off every built-in tool; only the server's remain.
      "--tools",
      "",
      "--allowedTools",
      "mcp__" + std::string(kServerName),
      "--max-turns",
      std::string(kMaxTurns),
  };
  if (status.shows(kNoSessionPersistence)) run.args.emplace_back(kNoSessionPersistence);
  // The token reaches this tool only through mcp.json.
  run.stdin_text = job.prompt;
  return run;
}

void interpret(const Event& event, RunState& state) {
  const std::string_view type = string_member(event, "type").value_or(std::string_view());
  if (type == kAssistant) {
    std::optional<std::string> text = assistant_text(event);
    if (text && !platform::is_blank(*text)) state.answer = std::move(*text);
  } else if (type == kResult) {
    interpret_result(event, state);
  }
}

bool reads(std::string_view event_type) { return event_type == kAssistant || event_type == kResult; }

}  // namespace

constinit const Engine kClaudeCode{
    .id = "claude_code",
    .command = "claude",
    .help_args = kHelpArgs,
    .sign_in_args = kSignInArgs,
    .minimum = Version{2, 1, 0},
    .required_flags = kRequiredFlags,
    .optional_flag = kNoSessionPersistence,
    .read_sign_in = read_sign_in,
    .prepare = prepare,
    .reads = reads,
    .interpret = interpret,
};

}  // namespace ombrix::engines
