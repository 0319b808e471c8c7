#pragma once
// Whether a page's print() may open the print dialog. The service's pages
// print as they ask; another site's only right after the person pressed a key
// or a button in the window. Never two dialogs at once, and after one was
// cancelled, none for a moment unless the person acts again: a page that calls
// print() in a loop gets no dialog back after each Escape. Plain logic; the
// glue (print_gate_gtk.cpp) tells it the times. GUI thread only.

#include <chrono>
#include <optional>

namespace ombrix::window {

// Input this recent makes a call a user gesture.
inline constexpr std::chrono::milliseconds kPrintGestureWindow{1000};
// After a cancelled dialog, no other without new input for this long.
inline constexpr std::chrono::seconds kPrintPauseAfterCancel{3};

class PrintGate {
 public:
  using Clock = std::chrono::steady_clock;

  // A page asks to print at `now`; `last_input` is when the person last
  // pressed a key or a button in the window. True: the dialog opens now, and
  // closed() is said when it is answered.
  [[nodiscard]] bool admit(bool service_page, std::optional<Clock::time_point> last_input, Clock::time_point now);
  void closed(bool cancelled, Clock::time_point now);

 private:
  bool open_ = false;
  std::optional<Clock::time_point> cancelled_at_;
};

}  // namespace ombrix::window
