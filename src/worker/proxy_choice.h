#pragma once
// Which proxy the service client uses: the environment's, decided once, or the
// desktop's answer for a URL, mapped to what libcurl takes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::worker {

// Reads one environment variable: its value, or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY and
// http_proxy whose value is an HTTP(S) or SOCKS proxy URL, optionally with user
// and password; a value without a scheme counts as an HTTP proxy. Values that
// do not parse are skipped. The result is written the way libcurl expects it,
// always with an explicit port; nothing means direct connections.
[[nodiscard]] std::optional<std::string> choose_proxy(const EnvLookup& lookup);

// Whether any of those variables has a value: the person then decided, even
// with a value that names no usable proxy, and the desktop is not asked. An
// empty value is what `export http_proxy=` leaves and counts as unset.
[[nodiscard]] bool environment_names_proxy(const EnvLookup& lookup);

// One of the answers of the desktop's proxy resolver for a URL, as GLib writes
// them: "direct://", "http://host:port", "socks5://host:port", …
struct ResolverAnswer {
  std::string uri;
  // Whether the desktop's own client of this kind of proxy hands the target's
  // name to the proxy rather than an address it looked up itself.
  bool proxy_resolves_names = false;
};

// The first answer libcurl can use, written as choose_proxy() writes it:
// http and https as they are, socks4 and socks4a as they are, socks5 as
// socks5h where the proxy resolves names. Nothing: direct, for a "direct://"
// answer and when no answer is usable (as without the desktop).
[[nodiscard]] std::optional<std::string> curl_proxy(const std::vector<ResolverAnswer>& answers);

// A proxy URL as it may be shown: any user name and password replaced by "***".
[[nodiscard]] std::string shown_proxy(const std::string& proxy);

}  // namespace ombrix::worker
