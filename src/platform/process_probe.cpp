#include "platform/process_probe.h"

#include <variant>

#include "platform/process_spawn.h"
#include "platform/process_streams.h"
#include "platform/utf8.h"

namespace ombrix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Far more than any help or version text; a command that writes more is cut
// there, and the rest is read and dropped so that it does not block.
constexpr size_t kStreamKeep = size_t{1} << 20;

// The text of one captured stream: empty when it did not arrive or is not UTF-8.
std::string stream_text(OneShotReceiver<std::string>& stream, std::chrono::milliseconds wait) {
  std::optional<std::string> bytes = stream.receive_for(wait);
  if (!bytes || !is_valid_utf8(*bytes)) return {};
  return std::move(*bytes);
}

}  // namespace

std::optional<ProbeResult> run_probe(Command command, std::chrono::milliseconds limit,
                                     const ProbeTiming& timing) {
  command.standard_input = Stdio::null_device;
  command.standard_output = Stdio::pipe;
  command.standard_error = Stdio::pipe;
  SpawnResult started = spawn(command);
  auto* spawned = std::get_if<Spawned>(&started);
  if (spawned == nullptr) return std::nullopt;

  // A reader that could not be started has closed its pipe and its channel, so
  // nothing below waits for it; the probe then counts as not run, since its
  // output would be cut short.
  auto out = read_to_end_detached(std::move(spawned->standard_output), kStreamKeep);
  auto err = read_to_end_detached(std::move(spawned->standard_error), kStreamKeep);

  std::optional<ExitStatus> exit;
  if (out && err) {
    const ExitCheck check = spawned->child.wait_until(Clock::now() + limit, timing.poll_interval);
    if (const auto* exited = std::get_if<ExitStatus>(&check)) exit = *exited;
  }
  // Also when it exited by itself: whatever it left running in its group goes too.
  spawned->child.kill_and_reap();

  // A timed-out probe has no result, so its output is not waited for.
  if (!out || !err || !exit) return std::nullopt;
  std::string output = stream_text(*out, timing.stream_wait);
  output += stream_text(*err, timing.stream_wait);
  return ProbeResult{exit->success(), std::move(output)};
}

}  // namespace ombrix::platform
