#include "engines/codex_adapter.h"

#include <array>

#include "engines/event_members.h"
#include "engines/job.h"
#include "platform/ascii.h"
#include "platform/utf8.h"

namespace ombrix::engines {

namespace {

constexpr std::array<std::string_view, 2> kHelpArgs = {"exec", "--help"};
constexpr std::array<std::string_view, 2> kSignInArgs = {"login", "status"};
// The options every run passes; a tool whose help lacks one is too old.
constexpr std::array<std::string_view, 4> kRequiredFlags = {
    "--json", "--skip-git-repo-check", "--sandbox", "--ignore-user-config",
};

constexpr std::string_view kEphemeral = "--ephemeral";
constexpr std::string_view kTokenVariable = "OMBRIX_MCP_TOKEN";
constexpr std::string_view kServerKey = "mcp_servers.ombrix";

// Built-in abilities switched off so that the agent works only through the
// service's tools.
constexpr std::array<std::string_view, 11> kDisabledFeatures = {
    "shell_tool", "unified_exec", "browser_use", "computer_use", "in_app_browser", "image_generation",
    "view_image", "multi_agent",  "apps",        "plugins",      "memories",
};

// The events that carry the answer, the end of the turn or a failure.
constexpr std::string_view kItemCompleted = "item.completed";
constexpr std::string_view kTurnCompleted = "turn.completed";
constexpr std::string_view kTurnFailed = "turn.failed";
constexpr std::string_view kError = "error";

// The tool separates the instructions from the task with a rule of its own.
constexpr std::string_view kInputSeparator = "\n\n---\n\n";

class Overrides {
 public:
  explicit Overrides(std::vector<std::string>& args) : args_(args) {}

  void add(std::string_view key, std::string_view value) {
    args_.emplace_back("-c");
    args_.push_back(std::string(key) + "=" + std::string(value));
  }
  // The value is quoted but not escaped: the tool reads it as given.
  void add_string(std::string_view key, std::string_view value) {
    add(key, "\"" + std::string(value) + "\"");
  }
  void add_server(std::string_view key, std::string_view value) {
    add(std::string(kServerKey) + "." + std::string(key), value);
  }
  void add_server_string(std::string_view key, std::string_view value) {
    add_string(std::string(kServerKey) + "." + std::string(key), value);
  }

 private:
  std::vector<std::string>& args_;
};

void interpret_error(const Event& event, RunState& state) {
  const std::optional<std::string_view> message = string_member(event, "message");
  // An error after a failed turn keeps the job failed; otherwise it may still be
  // followed by a completed turn (the tool reports its reconnection attempts so).
  state.error_interim = !state.error_text || state.error_interim;
  state.error_text = std::string(message.value_or("error"));
}

void interpret_turn_failed(const Event& event, RunState& state) {
  const std::optional<Event> error = member(event, "error");
  const std::optional<std::string_view> message = error ? string_member(*error, "message") : std::nullopt;
  state.error_text = std::string(message.value_or("turn failed"));
  state.error_interim = false;
  state.turn_ended = true;
}

void interpret_turn_completed(RunState& state) {
  state.turn_ended = true;
  if (state.error_interim && state.answer && !platform::is_blank(*state.answer)) {
    state.error_text.reset();
    state.error_interim = false;
  }
}

void interpret_item_completed(const Event& event, RunState& state) {
  const std::optional<Event> item = member(event, "item");
  if (!item) return;
  const std::optional<std::string_view> type = string_member(*item, "type");
  const std::optional<std::string_view> text = string_member(*item, "text");
  if (type == "agent_message" && text && !platform::is_blank(*text)) state.answer = std::string(*text);
}

bool says(std::string_view text, std::string_view phrase) { return text.find(phrase) != std::string_view::npos; }

// `codex login status` prints a sentence; its exit status separates an API-key
// sign-in from a failed one and an unknown answer from a signed-out one.
SignIn read_sign_in(const std::optional<platform::ProbeResult>& answer) {
  if (!answer) return SignIn::undetermined;
  const std::string text = platform::ascii_lower(answer->output);
  if (says(text, "not logged in")) return SignIn::signed_out;
  if (says(text, "logged in using chatgpt")) return SignIn::subscription;
  // Newer versions answer an API-key sign-in with "API key configured - sk-…".
  if (says(text, "api key configured") && answer->success) return SignIn::api_key;
  if (says(text, "logged in using")) return answer->success ? SignIn::api_key : SignIn::signed_out;
  return answer->success ? SignIn::undetermined : SignIn::signed_out;
}

// Every setting travels as a command-line override and the token in the
// environment; nothing is written, so this never fails.
std::optional<PreparedRun> prepare(const Job& job, const EngineStatus& status, std::string_view tool_server_url,
                                   const std::filesystem::path& workspace) {
  PreparedRun run;
  auto& args = run.args;
  args = {"exec", "--json", "--skip-git-repo-check", "--ignore-user-config"};
  if (status.shows(kEphemeral)) args.emplace_back(kEphemeral);
  args.insert(args.end(), {"--sandbox", "read-only", "--cd", platform::decode_utf8_lossy((workspace / "work").native())});

  Overrides overrides(args);
  for (std::string_view feature : kDisabledFeatures) {
    overrides.add("features." + std::string(feature), "false");
  }
  overrides.add_string("web_search", "disabled");
  overrides.add("tools.web_search", "false");
  overrides.add_server_string("url", tool_server_url);
  overrides.add_server_string("bearer_token_env_var", kTokenVariable);
  overrides.add_server("startup_timeout_sec", "20");
  overrides.add_server("tool_timeout_sec", "60");
  overrides.add_server_string("default_tools_approval_mode", "approve");
  // Tool names are lowercase letters and underscores only (the job's parser drops
  // any other), so they can stand in a key unquoted.
  for (const std::string& tool : job.tools) {
    overrides.add_server_string("tools." + tool + ".approval_mode", "approve");
  }
  args.emplace_back("-");

  run.env.emplace_back(kTokenVariable, job.token);
  run.stdin_text = job.instructions;
  run.stdin_text += kInputSeparator;
  run.stdin_text += job.prompt;
  return run;
}

void interpret(const Event& event, RunState& state) {
  const std::optional<std::string_view> type = string_member(event, "type");
  if (!type) return;
  if (*type == kItemCompleted) {
    interpret_item_completed(event, state);
  } else if (*type == kTurnCompleted) {
    interpret_turn_completed(state);
  } else if (*type == kTurnFailed) {
    interpret_turn_failed(event, state);
  } else if (*type == kError) {
    interpret_error(event, state);
  }
}

bool reads(std::string_view event_type) {
  return event_type == kItemCompleted || event_type == kTurnCompleted || event_type == kTurnFailed ||
         event_type == kError;
}

}  // namespace

constinit const Engine kCodex{
    .id = "codex",
    .command = "codex",
    .help_args = kHelpArgs,
    .sign_in_args = kSignInArgs,
    .minimum = Version{0, 150, 0},
    .required_flags = kRequiredFlags,
    .optional_flag = kEphemeral,
    .read_sign_in = read_sign_in,
    .prepare = prepare,
    .reads = reads,
    .interpret = interpret,
};

}  // namespace ombrix::engines
