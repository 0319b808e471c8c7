#pragma once
// What the desktop notification says when the person must act on this
// computer, and how often it may say it; and the one notice that says the
// program goes on taking jobs after its window closed.

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "worker/attention.h"

namespace ombrix::host {

struct Notice {
  std::string id;  // one per kind and engine: a newer notice replaces an older one
  std::string title;
  std::string body;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// The notice for `attention`: what happened and what to do. It names the tool
// and nothing a job carried.
[[nodiscard]] Notice attention_notice(const worker::Attention& attention);

// Said once ever, the first time the window closes while the program keeps
// taking jobs: that it goes on, and how to make it stop.
[[nodiscard]] Notice keeps_taking_jobs_notice();

// A failing tool fails every job until the person acts; one notice an hour for
// each kind and engine says it without nagging.
inline constexpr std::chrono::hours kNoticeInterval{1};

// Remembers when each kind of notice was last shown. GUI thread only.
class NoticeLimiter {
 public:
  // Whether a notice for `attention` may be shown at `now`; if so, records it.
  [[nodiscard]] bool admit(const worker::Attention& attention, std::chrono::steady_clock::time_point now);

 private:
  std::map<std::pair<worker::AttentionKind, std::string_view>, std::chrono::steady_clock::time_point> shown_;
};

}  // namespace ombrix::host
