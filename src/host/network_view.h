#pragma once
// What the worker makes of the network as the system sees it: whether any
// call to the service could get through, and which changes ask it to drop a
// held claim or a back-off and try at once. Plain values, so the rules are
// tested without a network.

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/url.h"

namespace ombrix::host {

struct NetworkView {
  bool available = true;        // the system says a network with a default route is there
  bool reaches_service = true;  // the service is on this computer, or on a network still reached
  // Whether a call to the service is worth making.
  [[nodiscard]] bool usable() const { return available || reaches_service; }
  friend bool operator==(const NetworkView&, const NetworkView&) = default;
};

// Whether the service at `origin` is on this computer (the loopback), which
// no state of the network keeps from being reached.
[[nodiscard]] bool on_this_computer(const url::Url& origin);

// Whether going from `before` to `after` asks the worker to retry now:
// calls became possible or impossible, the network came back, or, while it is
// there, it changed (`rerouted`: another Wi-Fi, a VPN up or down), which
// leaves connections over the old one dead or going elsewhere.
[[nodiscard]] bool retry_due(const NetworkView& before, const NetworkView& after, bool rerouted);

// Retries asked for by the network keep at least this far apart: a network
// whose routes churn (a flapping link, containers coming and going) would
// otherwise drop and resend the held claim as often as it changes.
inline constexpr std::chrono::milliseconds kNetworkRetryGap{1'000};

// How long to wait before a retry the network asks for at `now`, when the
// last one went out at `last` (none yet: at once).
[[nodiscard]] std::chrono::milliseconds retry_delay(std::optional<std::chrono::steady_clock::time_point> last,
                                                    std::chrono::steady_clock::time_point now);

// "available", "none" or "none, but the service is still reached", as the
// trace says it.
[[nodiscard]] std::string_view describe(const NetworkView& view);

}  // namespace ombrix::host
