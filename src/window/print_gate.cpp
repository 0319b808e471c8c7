/*
 * Checks each request against the open dialog, then the last cancel, then the input; after an
 * admitted one, all are refused until closed() is called.
 */
#include "window/print_gate.h"

namespace ombrix::window {

bool PrintGate::admit(bool service_page, std::optional<Clock::time_point> last_input, Clock::time_point now) {
  if (open_) return false;
  const bool gesture = last_input && now - *last_input <= kPrintGestureWindow;
  // Cancelled at 10 s: a call at 12 s passes this check only with input after 10 s.
  const bool acted_since_cancel = last_input && cancelled_at_ && *last_input > *cancelled_at_;
  if (cancelled_at_ && now - *cancelled_at_ < kPrintPauseAfterCancel && !acted_since_cancel) return false;
  if (!service_page && !gesture) return false;
  open_ = true;
  return true;
}

void PrintGate::closed(bool cancelled, Clock::time_point now) {
  open_ = false;
  if (cancelled) cancelled_at_ = now;
}

}  // namespace ombrix::window
