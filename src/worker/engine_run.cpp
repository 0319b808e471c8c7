#include "worker/engine_run.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <variant>

#include "engines/classify_failure.h"
#include "engines/event_type.h"
#include "engines/tool_command.h"
#include "platform/process_spawn.h"
#include "platform/process_streams.h"
#include "platform/utf8.h"
#include "product/service_api.h"
#include "product/trace.h"
#include "worker/running_job.h"
#include "worker/workspace.h"

namespace ombrix::worker {

namespace {

using engines::FailureKind;
using engines::RunOutcome;
using engines::RunState;
using Clock = std::chrono::steady_clock;

// Enough of the tool's standard error to hold its last complaint.
constexpr size_t kTailBytes = 8192;

platform::Command engine_command(std::string_view program, std::string_view search_path, engines::PreparedRun& prepared,
                                 const std::filesystem::path& workspace) {
  platform::Command command = engines::make_tool_command(program, search_path);
  command.args = std::move(prepared.args);
  // The directory's own bytes: a lossy text form could name another directory.
  command.working_directory = (workspace / "work").native();
  for (auto& [name, value] : prepared.env) command.env[name] = std::move(value);
  command.standard_input = platform::Stdio::pipe;
  command.standard_output = platform::Stdio::pipe;
  command.standard_error = platform::Stdio::pipe;
  return command;
}

enum class StreamEnd { ended, timed_out };

// A line is one JSON event when, trimmed, it parses as exactly one value; any
// other line (a warning the tool printed, two values) is passed over. So is an
// event whose type the interpreter ignores: tool results and status notes make
// up most of a long stream, and parsing them would cost most of the reading.
void interpret_line(std::string_view line, const engines::Engine& engine, RunState& state) {
  const std::string_view text = platform::trim_white_space(line);
  const std::optional<std::string_view> type = engines::peek_event_type(text);
  if (type && !engine.reads(*type)) return;
  const auto event = nlohmann::json::parse(text, nullptr, false);
  if (!event.is_discarded()) engine.interpret(event, state);
}

// Reads events until the reader stops or the deadline passes. The deadline is
// looked at after every line too: a tool that never stops writing must not
// hold the worker past the job's limit.
StreamEnd read_events(platform::QueueReceiver<std::string>& lines, Clock::time_point deadline, const engines::Engine& engine,
                      RunState& state, std::chrono::milliseconds line_wait) {
  for (;;) {
    const Clock::duration left = std::max<Clock::duration>(deadline - Clock::now(), Clock::duration::zero());
    platform::Received<std::string> received = lines.receive_for(std::min<Clock::duration>(left, line_wait));
    if (const auto* line = std::get_if<std::string>(&received)) {
      interpret_line(*line, engine, state);
    } else if (std::holds_alternative<platform::ChannelClosed>(received)) {
      return StreamEnd::ended;
    }
    if (Clock::now() >= deadline) return StreamEnd::timed_out;
  }
}

// The tool's exit, for the debug trace.
void trace_exit(const platform::ExitStatus* status) {
  if (!product::trace_enabled()) return;
  if (status == nullptr) return product::trace("tool: still running after its output closed");
  if (status->code) return product::trace("tool: exited with status " + std::to_string(*status->code));
  product::trace("tool: ended by signal " + std::to_string(status->signal));
}

RunOutcome decide(StreamEnd end, const RunState& state, bool exit_ok, const std::string& tail) {
  if (end == StreamEnd::timed_out) return FailureKind::timeout;
  if (state.error_text) return engines::classify_failure(*state.error_text);
  if (state.answer && (state.turn_ended || exit_ok)) {
    const std::string_view answer = platform::trim_white_space(*state.answer);
    if (!answer.empty()) return std::string(answer);
  }
  return engines::classify_failure(tail);
}

}  // namespace

RunOutcome run_engine(const url::Url& origin, const engines::Job& job, const engines::EngineStatus& status,
                      std::string_view search_path, const std::filesystem::path& workspace,
                      const EngineRunTiming& timing) {
  const url::ParseResult tool_server = url::Url::parse(product::kToolServerPath, &origin);
  const url::Url* tool_server_url = url::as_url(tool_server);
  if (tool_server_url == nullptr) return FailureKind::engine_failed;

  if (job.engine == nullptr) return FailureKind::engine_failed;
  const engines::Engine& engine = *job.engine;
  std::optional<engines::PreparedRun> prepared = engine.prepare(job, status, tool_server_url->href(), workspace);
  if (!prepared) return FailureKind::engine_failed;
  if (!status.path) return FailureKind::engine_missing;

  platform::Command command = engine_command(*status.path, search_path, *prepared, workspace);
  // The supervisor's share of the workspace lock: a later start that finds
  // the workspace of a copy that was killed removes it only when nobody holds it.
  platform::Fd hold = hold_workspace(workspace);
  command.supervision = platform::Supervision{
      .abandoned_directory = workspace.native(), .grace = timing.descendant_grace, .hold = hold.get()};
  platform::SpawnResult started = platform::spawn(command);
  hold.reset();
  auto* spawned = std::get_if<platform::Spawned>(&started);
  if (spawned == nullptr) return FailureKind::engine_missing;
  platform::Child& child = spawned->child;
  std::optional<RunningJob> running(std::in_place, child.pid(), workspace);

  // Without all three helpers the run cannot be watched; give up on it.
  const bool writing = write_input_detached(std::move(spawned->standard_input), std::move(prepared->stdin_text));
  auto tail = writing ? read_tail_detached(std::move(spawned->standard_error), kTailBytes) : std::nullopt;
  auto lines = tail ? read_lines_detached(std::move(spawned->standard_output)) : std::nullopt;
  if (!lines) {
    running.reset();
    child.kill_and_reap();
    return FailureKind::engine_failed;
  }

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(job.timeout_seconds);
  RunState state;
  const StreamEnd end = read_events(*lines, deadline, engine, state, timing.line_wait);
  bool exit_ok = false;
  if (end == StreamEnd::ended) {
    const platform::ExitCheck exit = child.wait_until(Clock::now() + timing.exit_grace, timing.exit_poll);
    const auto* status = std::get_if<platform::ExitStatus>(&exit);
    exit_ok = status != nullptr && status->success();
    trace_exit(status);
  }

  // Also after a clean exit: whatever the tool left running in its group goes too.
  running.reset();
  child.kill_and_reap();
  const std::string tail_text = tail->receive_for(timing.tail_wait).value_or(std::string());
  return decide(end, state, exit_ok, tail_text);
}

}  // namespace ombrix::worker
