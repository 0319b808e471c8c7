/*
 * Rules over plain values: the caller passes in the state and the time, and nothing here asks the
 * system.
 */
#include "host/network_view.h"

namespace ombrix::host {

bool on_this_computer(const url::Url& origin) {
  // A domain such as 127.example.com passes the prefix test but fails the digits-and-dots test.
  const std::string host = origin.hostname();
  // An IPv4 host is always serialised as four numbers; a domain never is.
  const bool loopback_v4 = host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
  return loopback_v4 || host == "[::1]" || host == "localhost" || host.ends_with(".localhost");
}

bool retry_due(const NetworkView& before, const NetworkView& after, bool rerouted) {
  if (before.usable() != after.usable()) return true;
  if (!after.available) return false;
  return !before.available || rerouted;
}

std::chrono::milliseconds retry_delay(std::optional<std::chrono::steady_clock::time_point> last,
                                      std::chrono::steady_clock::time_point now) {
  if (!last || now - *last >= kNetworkRetryGap) return std::chrono::milliseconds::zero();
  // Rounded up, so the gap is never cut short: 300.4 ms after the last retry, 699.6 ms remain and
  // 700 are waited.
  return std::chrono::ceil<std::chrono::milliseconds>(*last + kNetworkRetryGap - now);
}

std::string_view describe(const NetworkView& view) {
  if (view.available) return "available";
  return view.reaches_service ? "none, but the service is still reached" : "none";
}

}  // namespace ombrix::host
