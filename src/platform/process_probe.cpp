#include "platform/process_probe.h"

#include <algorithm>
#include <variant>

#include "platform/process_spawn.h"
#include "platform/process_streams.h"
#include "platform/utf8.h"

namespace ombrix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The text of one captured stream: empty when it did not arrive or is not UTF-8.
std::string stream_text(platform::OneShotReceiver<std::string>& stream, std::chrono::milliseconds wait) {
  std::optional<std::string> bytes = stream.receive_for(wait);
  if (!bytes || !platform::is_valid_utf8(*bytes)) return {};
  return std::move(*bytes);
}

// Waits until the child exits or `limit` passes; the exit status, or nothing on
// time-out or when its status cannot be asked.
std::optional<platform::ExitStatus> await_exit(platform::Child& child, std::chrono::milliseconds limit,
                                               std::chrono::milliseconds poll_interval) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const platform::ExitCheck check = child.check();
    if (const auto* exited = std::get_if<platform::ExitStatus>(&check)) return *exited;
    if (std::holds_alternative<platform::WaitFailed>(check)) return std::nullopt;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return std::nullopt;
    (void)child.wait_for(std::min<Clock::duration>(poll_interval, deadline - now));
  }
}

}  // namespace

std::optional<ProbeResult> run_probe(platform::Command command, std::chrono::milliseconds limit,
                                     const ProbeTiming& timing) {
  command.standard_input = platform::Stdio::null_device;
  command.standard_output = platform::Stdio::pipe;
  command.standard_error = platform::Stdio::pipe;
  platform::SpawnResult started = platform::spawn(command);
  auto* spawned = std::get_if<platform::Spawned>(&started);
  if (spawned == nullptr) return std::nullopt;

  // A reader that could not be started has closed its pipe and its channel, so
  // nothing below waits for it; the probe then counts as not run, since its
  // output would be cut short.
  auto out = platform::read_to_end_detached(std::move(spawned->standard_output));
  auto err = platform::read_to_end_detached(std::move(spawned->standard_error));

  std::optional<platform::ExitStatus> exit;
  if (out && err) exit = await_exit(spawned->child, limit, timing.poll_interval);
  // Also when it exited by itself: whatever it left running in its group goes too.
  spawned->child.kill_and_reap();

  // A timed-out probe has no result, so its output is not waited for.
  if (!out || !err || !exit) return std::nullopt;
  std::string output = stream_text(*out, timing.stream_wait);
  output += stream_text(*err, timing.stream_wait);
  return ProbeResult{exit->success(), std::move(output)};
}

}  // namespace ombrix::platform
