#include "worker/engine_run.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "engines/classify_failure.h"
#include "engines/event_reader.h"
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
// The longest event line taken (far past any answer a job asks for), and what
// the reader may queue ahead of the events being read.
constexpr platform::LineLimits kLineLimits{
    .longest_line = size_t{64} << 20, .channel_bytes = size_t{4} << 20, .padding = engines::kEventPadding};

platform::Command engine_command(std::string_view program, std::string_view search_path,
                                 const engines::ToolEnvironment& tool_env, engines::PreparedRun& prepared,
                                 const std::filesystem::path& workspace) {
  platform::Command command = engines::make_tool_command(program, search_path, tool_env);
  command.args = std::move(prepared.args);
  // The directory's own bytes: a lossy text form could name another directory.
  command.working_directory = (workspace / "work").native();
  for (auto& [name, value] : prepared.env) command.env[name] = std::move(value);
  command.standard_input = platform::Stdio::pipe;
  command.standard_output = platform::Stdio::pipe;
  command.standard_error = platform::Stdio::pipe;
  return command;
}

enum class StreamEnd { ended, timed_out, line_too_long };

struct StreamResult {
  StreamEnd end = StreamEnd::ended;
  // Set when the tool was seen to exit while its output was still open.
  std::optional<platform::ExitStatus> exit;
};

// Reads events until the reader stops, the deadline passes, or the tool has
// exited and its output stayed open for the stream grace after that. The
// supervisor ends whatever the tool left running in its tree, which closes the
// pipe; this covers a pipe handed to a process outside that tree, which may
// hold it for ever, while what the tool said before it exited decides the
// outcome. ("The tool has exited" is its supervisor's exit, which follows.) The deadline is looked at after
// every line too: a tool that never stops writing must not hold the worker past
// the job's limit.
StreamResult read_events(platform::QueueReceiver<platform::StreamLine>& lines, platform::Child& child,
                         Clock::time_point deadline, const engines::Engine& engine, RunState& state,
                         const EngineRunTiming& timing) {
  engines::EventReader reader;
  StreamResult result;
  std::optional<Clock::time_point> grace_end;
  Clock::time_point next_exit_check = Clock::now();
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return {StreamEnd::timed_out, {}};
    if (!grace_end && now >= next_exit_check) {
      next_exit_check = now + timing.exit_poll;
      const platform::ExitCheck check = child.check();
      if (const auto* exited = std::get_if<platform::ExitStatus>(&check); exited != nullptr) {
        result.exit = *exited;
        grace_end = now + timing.stream_grace;
      }
    }
    if (grace_end && now >= *grace_end) return result;
    const Clock::time_point wake = std::min(deadline, grace_end.value_or(next_exit_check));
    platform::Received<platform::StreamLine> received =
        lines.receive_for(std::min<Clock::duration>(wake - now, timing.line_wait));
    if (auto* line = std::get_if<platform::StreamLine>(&received)) {
      if (std::holds_alternative<platform::LineTooLong>(*line)) return {StreamEnd::line_too_long, {}};
      reader.read(std::get<std::string>(*line), engine, state);
    } else if (std::holds_alternative<platform::ChannelClosed>(received)) {
      return result;
    }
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
  if (end == StreamEnd::line_too_long) return FailureKind::engine_failed;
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
                      const EngineRunTiming& timing, const engines::ToolEnvironment& tool_env) {
  const url::ParseResult tool_server = url::Url::parse(product::kToolServerPath, &origin);
  const url::Url* tool_server_url = url::as_url(tool_server);
  if (tool_server_url == nullptr) return FailureKind::engine_failed;

  if (job.engine == nullptr) return FailureKind::engine_failed;
  const engines::Engine& engine = *job.engine;
  std::optional<engines::PreparedRun> prepared = engine.prepare(job, status, tool_server_url->href(), workspace);
  if (!prepared) return FailureKind::engine_failed;
  if (!status.path) return FailureKind::engine_missing;

  platform::Command command = engine_command(*status.path, search_path, tool_env, *prepared, workspace);
  // The supervisor's share of the workspace lock: a later start that finds
  // the workspace of a copy that was killed removes it only when nobody holds it.
  platform::Fd hold = hold_workspace(workspace);
  command.supervision = platform::Supervision{.abandoned_directory = workspace.native(),
                                              .abandoned_last = kWorkspaceLock,
                                              .grace = timing.descendant_grace,
                                              .hold = hold.get()};
  platform::SpawnResult started = platform::spawn(command);
  hold.reset();
  auto* spawned = std::get_if<platform::Spawned>(&started);
  if (spawned == nullptr) return FailureKind::engine_missing;
  platform::Child& child = spawned->child;
  std::optional<RunningJob> running(std::in_place, child.pid(), workspace);

  // Without all three helpers the run cannot be watched; give up on it.
  const bool writing = write_input_detached(std::move(spawned->standard_input), std::move(prepared->stdin_text));
  auto tail = writing ? read_tail_detached(std::move(spawned->standard_error), kTailBytes) : std::nullopt;
  auto lines = tail ? read_lines_detached(std::move(spawned->standard_output), kLineLimits) : std::nullopt;
  if (!lines) {
    running.reset();
    child.kill_and_reap();
    return FailureKind::engine_failed;
  }

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(job.timeout_seconds);
  RunState state;
  const StreamResult stream = read_events(*lines, child, deadline, engine, state, timing);
  // Whatever is still queued, and the reader with it, goes now.
  lines.reset();
  bool exit_ok = stream.exit && stream.exit->success();
  if (stream.end == StreamEnd::ended && !stream.exit) {
    const platform::ExitCheck exit = child.wait_until(Clock::now() + timing.exit_grace, timing.exit_poll);
    const auto* status = std::get_if<platform::ExitStatus>(&exit);
    exit_ok = status != nullptr && status->success();
    trace_exit(status);
  }

  // Also after a clean exit: whatever the tool left running in its group goes too.
  running.reset();
  child.kill_and_reap();
  if (child.supervisor_lost()) {
    // Something in the tool's tree killed or stopped its supervisor: what it
    // said cannot be trusted, and the token's files go now rather than when
    // the owner gets to them.
    product::trace("tool: its supervisor was lost; the job fails");
    (void)remove_workspace(workspace);
    return FailureKind::engine_failed;
  }
  const std::string tail_text = tail->receive_for(timing.tail_wait).value_or(std::string());
  return decide(stream.end, state, exit_ok, tail_text);
}

}  // namespace ombrix::worker
