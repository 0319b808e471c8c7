#pragma once
// Which proxy the service client uses, decided once from the environment.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::worker {

// Reads one environment variable: its value, or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY and
// http_proxy whose value is an HTTP(S) or SOCKS proxy URL, optionally with user
// and password; a value without a scheme counts as an HTTP proxy. Values that
// do not parse are skipped. The result is written the way libcurl expects it,
// always with an explicit port; nothing means direct connections.
[[nodiscard]] std::optional<std::string> choose_proxy(const EnvLookup& lookup);

}  // namespace ombrix::worker
