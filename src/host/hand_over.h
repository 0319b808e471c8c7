#pragma once
// What the agent host holds only in memory and the process that takes over
// from it must not lose: the settings (which may not have been written, with
// the configuration folder read-only or full) and the pairing (likewise for
// the data folder). A window's process that turns into the background host
// passes them across the exec in a sealed memory file whose number is in
// kHandOverVariable — never the token itself on a command line or in the
// environment.

#include <optional>
#include <string>
#include <string_view>

#include "host/settings.h"
#include "worker/pairing_store.h"

namespace ombrix::host {

inline constexpr std::string_view kHandOverVariable = "OMBRIX_DESKTOP_HAND_OVER";

// More than settings and a pairing ever take; no more is read.
inline constexpr std::size_t kMaxHandOverBytes = 16 * 1024;

struct HandOver {
  HostSettings settings;
  std::optional<worker::Pairing> pairing;
  friend bool operator==(const HandOver&, const HandOver&) = default;
};

// The text that carries `hand_over`, and what a text carries (nothing when it
// is not such a text or its pairing is not a valid one).
[[nodiscard]] std::string hand_over_text(const HandOver& hand_over);
[[nodiscard]] std::optional<HandOver> read_hand_over(std::string_view text);

// A sealed memory file holding `hand_over`, inherited across exec; its
// descriptor, or nothing when it cannot be made (then do not exec).
[[nodiscard]] std::optional<int> hand_over_file(const HandOver& hand_over);

// In the process that takes over: what kHandOverVariable names, taken out of
// the environment and its file closed, so that nothing of it is inherited.
// Nothing when there is none or it is not a sealed memory file of ours.
[[nodiscard]] std::optional<HandOver> take_hand_over();

}  // namespace ombrix::host
