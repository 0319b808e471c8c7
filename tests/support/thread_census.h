#pragma once
// Test support: how many threads this process runs, read from /proc.

#include <chrono>
#include <filesystem>
#include <thread>

namespace ombrix::testing {

inline size_t thread_count() {
  size_t count = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    ++count;
  }
  return count;
}

// Whether the thread count comes down to `count` or below within `within`.
inline bool threads_drop_to(size_t count, std::chrono::milliseconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (thread_count() > count) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace ombrix::testing
