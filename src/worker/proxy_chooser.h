#pragma once
// The proxy of each connection to the service, and the proxy variables the
// agent tools get from the same choice. Thread contract: one chooser per
// thread, like the client that owns it; the DesktopProxy may be shared.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"
#include "worker/desktop_proxy.h"
#include "worker/proxy_choice.h"

namespace ombrix::worker {

enum class ProxySource { environment, desktop, none };
// "environment", "desktop settings", "none": as `--status --json` names them.
[[nodiscard]] std::string_view to_wire(ProxySource source);

struct ProxyInUse {
  std::optional<std::string> proxy;  // as libcurl takes it; nothing: direct
  ProxySource source = ProxySource::none;
  friend bool operator==(const ProxyInUse&, const ProxyInUse&) = default;
};

// How long one of the desktop's answers is used without asking again. A
// change of the settings or the network ends it at once; this bounds how long
// a change that nothing reports (KDE's files, a PAC file edited in place) goes
// unseen, while a PAC file, a few milliseconds per lookup, is evaluated once a
// minute at most instead of for every call.
inline constexpr std::chrono::seconds kDesktopAnswerLife{60};
// Distinct URLs whose answers are kept: the service's few endpoints, and
// within the same origin what its redirects name, which the service decides.
inline constexpr size_t kRememberedAnswers = 16;

class ProxyChooser {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the environment once, now. `desktop` may be null: then the
  // environment alone decides, as on a computer without a desktop.
  ProxyChooser(const EnvLookup& environment, std::shared_ptr<DesktopProxy> desktop,
               std::function<Clock::time_point()> now = Clock::now);

  // The proxy of a connection to `url`: the environment's whenever a proxy
  // variable is set, otherwise the desktop's answer for it.
  [[nodiscard]] ProxyInUse for_url(const std::string& url);

  // What the agent tools get on top of their inherited environment, for a
  // service at `origin`: nothing when the person set proxy variables or the
  // service goes direct; else the service's proxy as HTTPS_PROXY and
  // HTTP_PROXY (a SOCKS proxy as ALL_PROXY alone), and, unless the person set
  // one, NO_PROXY with the loopback, the desktop's own exceptions and the
  // tool server's host when the desktop sends that direct.
  [[nodiscard]] std::map<std::string, std::string> tool_environment(const url::Url& origin);

 private:
  struct Remembered {
    ProxyInUse in_use;
    Clock::time_point asked;
  };

  [[nodiscard]] std::string no_proxy_list(const url::Url& origin);

  bool environment_decides_ = false;
  std::optional<std::string> environment_proxy_;
  bool person_set_no_proxy_ = false;
  std::shared_ptr<DesktopProxy> desktop_;
  std::function<Clock::time_point()> now_;
  uint64_t generation_ = 0;
  std::map<std::string, Remembered, std::less<>> answers_;
};

}  // namespace ombrix::worker
