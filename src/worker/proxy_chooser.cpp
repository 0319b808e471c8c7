#include "worker/proxy_chooser.h"

#include <set>

#include "product/service_api.h"

namespace ombrix::worker {

namespace {

// Always direct for the tools: their own tool server on this computer, and
// whatever else they run here, never goes through an office's proxy.
constexpr std::string_view kLoopbackHosts[] = {"localhost", "127.0.0.1", "::1"};
// A single variable longer than the kernel's 128 KiB per string would keep
// every tool from starting; a list of the desktop's exceptions this long is
// cut (the tools then use the proxy for the rest, as the service does).
constexpr size_t kNoProxyLimit = 16 * 1024;

// One of the desktop's exceptions as NO_PROXY spells it, or nothing for an
// entry that would change the list's meaning. GNOME writes "*.example.com"
// where NO_PROXY has ".example.com"; names, addresses and CIDR ranges stay.
std::optional<std::string> no_proxy_entry(std::string_view pattern) {
  while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
  while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
  if (pattern.empty()) return std::nullopt;
  for (char c : pattern) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ',' || byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  if (pattern.starts_with("*.")) pattern.remove_prefix(1);
  return std::string(pattern);
}

// A URL's host as NO_PROXY names it: an IPv6 address without its brackets.
std::string bare_host(const url::Url& url) {
  std::string host = url.hostname();
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

std::string_view to_wire(ProxySource source) {
  switch (source) {
    case ProxySource::environment:
      return "environment";
    case ProxySource::desktop:
      return "desktop settings";
    case ProxySource::none:
      break;
  }
  return "none";
}

ProxyChooser::ProxyChooser(const EnvLookup& environment, std::shared_ptr<DesktopProxy> desktop,
                           std::function<Clock::time_point()> now)
    : environment_decides_(environment_names_proxy(environment)),
      environment_proxy_(choose_proxy(environment)),
      person_set_no_proxy_(environment("NO_PROXY").has_value() || environment("no_proxy").has_value()),
      desktop_(std::move(desktop)),
      now_(std::move(now)) {
  if (desktop_) generation_ = desktop_->generation();
}

ProxyInUse ProxyChooser::for_url(const std::string& url) {
  if (environment_decides_) {
    return {environment_proxy_, environment_proxy_ ? ProxySource::environment : ProxySource::none};
  }
  if (!desktop_) return {};
  if (const uint64_t generation = desktop_->generation(); generation != generation_) {
    generation_ = generation;
    answers_.clear();
  }
  const Clock::time_point now = now_();
  if (auto it = answers_.find(url); it != answers_.end() && now - it->second.asked < kDesktopAnswerLife) {
    return it->second.in_use;
  }
  std::optional<std::string> proxy = curl_proxy(desktop_->lookup(url));
  ProxyInUse in_use{proxy, proxy ? ProxySource::desktop : ProxySource::none};
  if (answers_.size() >= kRememberedAnswers && !answers_.contains(url)) answers_.clear();
  answers_[url] = {in_use, now};
  return in_use;
}

std::map<std::string, std::string> ProxyChooser::tool_environment(const url::Url& origin) {
  if (environment_decides_ || !desktop_) return {};
  const ProxyInUse service = for_url(origin.href());
  if (!service.proxy) return {};
  std::map<std::string, std::string> env;
  if (service.proxy->starts_with("socks")) {
    env["ALL_PROXY"] = *service.proxy;
  } else {
    env["HTTPS_PROXY"] = *service.proxy;
    env["HTTP_PROXY"] = *service.proxy;
  }
  if (!person_set_no_proxy_) env["NO_PROXY"] = no_proxy_list(origin);
  return env;
}

std::string ProxyChooser::no_proxy_list(const url::Url& origin) {
  std::string list;
  std::set<std::string, std::less<>> listed;
  // False once the list is full: the rest is left out.
  auto add = [&](std::string entry) {
    if (listed.contains(entry)) return true;
    if (list.size() + entry.size() + 1 > kNoProxyLimit) return false;
    list += (list.empty() ? "" : ",") + entry;
    listed.insert(std::move(entry));
    return true;
  };
  for (std::string_view host : kLoopbackHosts) add(std::string(host));
  url::ParseResult tool_server = url::Url::parse(product::kToolServerPath, &origin);
  if (const url::Url* tool_server_url = url::as_url(tool_server);
      tool_server_url != nullptr && !for_url(tool_server_url->href()).proxy) {
    add(bare_host(*tool_server_url));
  }
  for (const std::string& pattern : desktop_->ignored_hosts()) {
    if (auto entry = no_proxy_entry(pattern); entry && !add(std::move(*entry))) break;
  }
  return list;
}

}  // namespace ombrix::worker
