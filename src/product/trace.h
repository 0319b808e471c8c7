#pragma once
// The program's debug trace, switched on the way every GLib program's is:
// G_MESSAGES_DEBUG names the domains whose debug lines are wanted ("ombrix"
// for ours, "all" for every domain). Off, it costs one flag test and prints
// nothing. A trace line says what the program did, never what a person or a
// tool said: no token, prompt, answer or tool output goes into one.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "product/identity.h"

namespace ombrix::product {

// Whether a G_MESSAGES_DEBUG value asks for our domain: a space-separated list
// of domains that holds "ombrix" or "all".
[[nodiscard]] inline bool trace_wanted(std::string_view domains) {
  while (!domains.empty()) {
    const size_t space = domains.find(' ');
    const std::string_view domain = domains.substr(0, space);
    if (domain == kProductName || domain == "all") return true;
    if (space == std::string_view::npos) break;
    domains.remove_prefix(space + 1);
  }
  return false;
}

// Read once: the environment does not change under a running program.
[[nodiscard]] inline bool trace_enabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("G_MESSAGES_DEBUG");
    return value != nullptr && trace_wanted(value);
  }();
  return enabled;
}

// One trace line on standard error in GLib's debug form,
// "ombrix-DEBUG: HH:MM:SS.mmm: message", when the trace is on.
inline void trace(std::string_view message) {
  if (!trace_enabled()) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // One call, so that lines from different threads never interleave.
  std::fprintf(stderr, "%.*s-DEBUG: %02d:%02d:%02d.%03ld: %.*s\n", static_cast<int>(kProductName.size()),
               kProductName.data(), local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1'000'000,
               static_cast<int>(message.size()), message.data());
}

// One point of the start-up, "start-up: <point> at <ms> ms", timed on the
// monotonic clock, which every process of the machine shares: lines of the
// launcher, of the window program it becomes and of anything else that reads
// that clock (bench/startup.sh notes the moment it executes the program) line
// up, and the difference of two lines is the time between their points.
inline void trace_startup(std::string_view point) {
  if (!trace_enabled()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long micros = static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
  trace("start-up: " + std::string(point) + " at " + std::to_string(micros / 1'000) + "." +
        std::to_string(1'000 + micros % 1'000).substr(1) + " ms");
}

}  // namespace ombrix::product
