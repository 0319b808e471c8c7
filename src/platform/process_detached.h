#pragma once
// Short-lived helper threads (pipe readers and writers of one child process).
// They are never joined; they talk to their starter only through channels.

#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace ombrix::platform {

// Runs `work` on a detached thread. False when no thread could be started
// (out of resources); `work` is then destroyed unrun, and with it every channel
// sender and descriptor it owned, so a receiver waiting on it is told at once
// that nothing will come instead of waiting out its time limit.
template <class F>
[[nodiscard]] bool start_detached(F&& work) {
  try {
    std::thread(std::forward<F>(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace ombrix::platform
