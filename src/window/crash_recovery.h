#pragma once
// What the window does when its web process ends by a crash or by running out
// of memory: it reloads the page, as a user would, unless the process has
// ended that way too often lately. A page that takes its process down on every
// load would otherwise reload forever. GUI thread only.

#include <chrono>
#include <deque>
#include <string_view>

namespace ombrix::window {

// This many ends within kCrashSpan stop the reloading.
inline constexpr int kCrashesBeforeGivingUp = 3;
inline constexpr std::chrono::seconds kCrashSpan{60};

// The line written when the window stops reloading.
inline constexpr std::string_view kPageKeepsCrashing = "the page keeps crashing; reload it from the View menu";

enum class CrashResponse { reload, give_up };

class CrashRecovery {
 public:
  // The web process ended at monotonic instant `now`.
  [[nodiscard]] CrashResponse web_process_ended(std::chrono::steady_clock::time_point now);

 private:
  std::deque<std::chrono::steady_clock::time_point> recent_;  // ends within kCrashSpan, oldest first
};

}  // namespace ombrix::window
