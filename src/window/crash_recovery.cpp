/*
 * Decides on a reload from the recent ends of the web process.
 */
#include "window/crash_recovery.h"

namespace ombrix::window {

CrashResponse CrashRecovery::web_process_ended(std::chrono::steady_clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kCrashSpan) recent_.pop_front();
  recent_.push_back(now);
  // Counts this end too: 0, 20, 40 s gives up; 0, 30, 60 s reloads, the first having expired.
  if (recent_.size() >= static_cast<std::size_t>(kCrashesBeforeGivingUp)) return CrashResponse::give_up;
  return CrashResponse::reload;
}

}  // namespace ombrix::window
