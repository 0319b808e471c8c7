#include "worker/proxy_choice.h"

#include <array>
#include <cstdint>

#include "platform/url.h"

namespace ombrix::worker {

namespace {

constexpr std::array<std::string_view, 6> kProxyVariables = {
    "ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};

struct ProxyScheme {
  std::string_view name;
  uint16_t default_port;
};

// libcurl's own default port for a proxy without one is 1080 whatever the
// scheme, and the URL parser drops a port equal to the scheme's default, so
// the port is always written out.
constexpr std::array<ProxyScheme, 6> kProxySchemes = {{
    {"http", 80},
    {"https", 443},
    {"socks4", 1080},
    {"socks4a", 1080},
    {"socks5", 1080},
    {"socks5h", 1080},
}};

std::optional<std::string> proxy_url(const std::string& value) {
  // A bare "host:port" is the usual way to name an HTTP proxy (and would
  // otherwise read as a URL whose scheme is the host name).
  url::ParseResult parsed = url::Url::parse(value.find("://") == std::string::npos ? "http://" + value : value);
  const url::Url* proxy = url::as_url(parsed);
  if (!proxy || proxy->hostname().empty()) return std::nullopt;
  for (const ProxyScheme& scheme : kProxySchemes) {
    if (proxy->scheme() != scheme.name) continue;
    std::string out = proxy->scheme() + "://";
    // User and password stay percent-encoded; libcurl decodes them.
    if (!proxy->username().empty() || !proxy->password().empty()) {
      out += proxy->username();
      if (!proxy->password().empty()) out += ":" + proxy->password();
      out += "@";
    }
    out += proxy->hostname() + ":" + std::to_string(proxy->port_number().value_or(scheme.default_port));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> choose_proxy(const EnvLookup& lookup) {
  for (std::string_view name : kProxyVariables) {
    std::optional<std::string> value = lookup(name);
    if (!value) continue;
    if (auto proxy = proxy_url(*value)) return proxy;
  }
  return std::nullopt;
}

}  // namespace ombrix::worker
