#include "worker/proxy_choice.h"

#include <array>
#include <cctype>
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

// `value` as libcurl takes it, with the scheme `as_scheme` in place of its
// own when one is given.
std::optional<std::string> proxy_url(const std::string& value, std::string_view as_scheme = {}) {
  // A bare "host:port" is the usual way to name an HTTP proxy (and would
  // otherwise read as a URL whose scheme is the host name).
  url::ParseResult parsed = url::Url::parse(value.find("://") == std::string::npos ? "http://" + value : value);
  const url::Url* proxy = url::as_url(parsed);
  if (!proxy || proxy->hostname().empty()) return std::nullopt;
  for (const ProxyScheme& scheme : kProxySchemes) {
    if (proxy->scheme() != scheme.name) continue;
    std::string out = (as_scheme.empty() ? proxy->scheme() : std::string(as_scheme)) + "://";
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

// GLib's names of the proxies libcurl speaks too; anything else (GLib's bare
// "socks", which its resolvers spell out as socks5, socks4a and socks4, "ftp", a scheme
// of a module of its own) is skipped.
bool curl_speaks(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" || scheme == "socks5" ||
         scheme == "socks5h";
}

}  // namespace

bool environment_names_proxy(const EnvLookup& lookup) {
  for (std::string_view name : kProxyVariables) {
    std::optional<std::string> value = lookup(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

std::optional<std::string> curl_proxy(const std::vector<ResolverAnswer>& answers) {
  for (const ResolverAnswer& answer : answers) {
    const size_t colon = answer.uri.find("://");
    if (colon == std::string::npos) continue;
    std::string scheme = answer.uri.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "direct") return std::nullopt;
    if (!curl_speaks(scheme)) continue;
    // libcurl's "socks5" looks the name up here and hands the proxy an
    // address; "socks5h" hands it the name, as GLib's own SOCKS5 client does.
    const std::string_view as_scheme = scheme == "socks5" && answer.proxy_resolves_names ? "socks5h" : "";
    if (auto proxy = proxy_url(answer.uri, as_scheme)) return proxy;
  }
  return std::nullopt;
}

std::string shown_proxy(const std::string& proxy) {
  // "scheme://user:password@host:port": the user info ends at the authority's
  // last '@'. A user name alone may be the secret (a token as the proxy's
  // login), so all of it goes.
  const size_t authority = proxy.find("://");
  if (authority == std::string::npos) return proxy;
  const size_t authority_end = proxy.find_first_of("/?#", authority + 3);
  const size_t at = proxy.rfind('@', authority_end == std::string::npos ? std::string::npos : authority_end);
  if (at == std::string::npos || at < authority + 3) return proxy;
  return proxy.substr(0, authority + 3) + "***" + proxy.substr(at);
}

std::optional<std::string> choose_proxy(const EnvLookup& lookup) {
  for (std::string_view name : kProxyVariables) {
    std::optional<std::string> value = lookup(name);
    if (!value) continue;
    if (auto proxy = proxy_url(*value)) return proxy;
  }
  return std::nullopt;
}

}  // namespace ombrix::worker
