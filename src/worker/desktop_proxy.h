#pragma once
// The desktop's proxy settings, as the desktop's own programs follow them
// (GLib's proxy resolver: GNOME's and KDE's settings, PAC files). Thread
// contract: any thread may call any member at any time; the worker thread and
// `--status` do.

#include <cstdint>
#include <string>
#include <vector>

#include "worker/proxy_choice.h"

namespace ombrix::worker {

class DesktopProxy {
 public:
  virtual ~DesktopProxy() = default;
  // The resolver's answers for `url`, best first; empty when it gave none in
  // time. May block, for a bounded time (a PAC file is evaluated elsewhere).
  [[nodiscard]] virtual std::vector<ResolverAnswer> lookup(const std::string& url) = 0;
  // The host patterns that the settings send direct ("localhost",
  // "*.example.com", "10.0.0.0/8"), as far as they can be read.
  [[nodiscard]] virtual std::vector<std::string> ignored_hosts() = 0;
  // Changes whenever the settings or the network may have changed what
  // lookup() answers; earlier answers are stale then.
  [[nodiscard]] virtual uint64_t generation() const = 0;
};

}  // namespace ombrix::worker
