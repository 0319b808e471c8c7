#include "engines/claude_adapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/fd.h"
#include "platform/json_members.h"
#include "platform/utf8.h"

namespace ombrix::engines {

namespace {

using nlohmann::json;

// The name of the one tool server the tool is given; its tools are "mcp__<name>__*".
constexpr std::string_view kServerName = "ombrix";
constexpr std::string_view kNoSessionPersistence = "--no-session-persistence";
constexpr std::string_view kMaxTurns = "16";
// The only events that carry the answer or the end of the turn.
constexpr std::string_view kAssistant = "assistant";
constexpr std::string_view kResult = "result";

// Both files carry the job's bearer token (mcp.json) or its instructions, so they
// are created readable by the user alone; O_NOFOLLOW keeps a planted link from
// redirecting the write, and fchmod narrows a file that was already there.
[[nodiscard]] bool write_private_file(const std::filesystem::path& path, std::string_view content) {
  platform::Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) return false;
  bool ok = ::fchmod(file.get(), 0600) == 0;
  while (ok && !content.empty()) {
    const ssize_t n = ::write(file.get(), content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) content.remove_prefix(static_cast<size_t>(n));
  }
  // A failed close can mean the data never reached the disk.
  return ::close(file.release()) == 0 && ok;
}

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

[[nodiscard]] std::string string_or_empty(const json& object, const char* key) {
  const std::string* value = platform::json_string(object, key);
  return value ? *value : std::string();
}

// The assistant's text items of one message, joined by line feeds; nothing when
// the message has no text item.
[[nodiscard]] std::optional<std::string> assistant_text(const json& event) {
  const json* message = platform::json_member(event, "message");
  const json* content = message ? platform::json_member(*message, "content") : nullptr;
  if (!content || !content->is_array()) return std::nullopt;
  std::optional<std::string> joined;
  for (const json& item : *content) {
    const std::string* type = platform::json_string(item, "type");
    const std::string* text = platform::json_string(item, "text");
    if (!type || *type != "text" || !text) continue;
    if (joined) {
      *joined += '\n';
      *joined += *text;
    } else {
      joined = *text;
    }
  }
  return joined;
}

void interpret_result(const json& event, RunState& state) {
  std::string result = string_or_empty(event, "result");
  const json* is_error = platform::json_member(event, "is_error");
  const bool failed = is_error && is_error->is_boolean() && is_error->get<bool>();
  std::string subtype = string_or_empty(event, "subtype");

  state.turn_ended = true;
  if (!failed && (subtype == "success" || state.answer)) {
    if (!platform::is_blank(result)) state.answer = std::move(result);
    return;
  }
  state.error_text = result.empty() ? std::move(subtype) : std::move(result);
  state.error_interim = false;
}

}  // namespace

std::optional<PreparedRun> prepare_claude(const Job& job, const EngineStatus& status,
                                          std::string_view tool_server_url,
                                          const std::filesystem::path& workspace) {
  const std::filesystem::path system_file = workspace / "system.md";
  const std::filesystem::path mcp_file = workspace / "mcp.json";
  if (!write_private_file(system_file, job.instructions)) return std::nullopt;
  if (!write_private_file(mcp_file, mcp_config(job.token, tool_server_url))) return std::nullopt;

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
  const auto& flags = status.optional_flags;
  if (std::find(flags.begin(), flags.end(), kNoSessionPersistence) != flags.end()) {
    run.args.emplace_back(kNoSessionPersistence);
  }
  // The token reaches this tool only through mcp.json.
  run.stdin_text = job.prompt;
  return run;
}

void interpret_claude(const json& event, RunState& state) {
  const std::string type = string_or_empty(event, "type");
  if (type == kAssistant) {
    std::optional<std::string> text = assistant_text(event);
    if (text && !platform::is_blank(*text)) state.answer = std::move(*text);
  } else if (type == kResult) {
    interpret_result(event, state);
  }
}

bool claude_reads(std::string_view event_type) { return event_type == kAssistant || event_type == kResult; }

}  // namespace ombrix::engines
