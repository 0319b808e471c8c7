// Deep links as they arrive: the payload of a later launch (a JSON array of
// URL texts) and a command line's one argument, each handled by the window with
// a browser sign-in pending.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "window/deep_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ombrix::url::Url origin = std::get<ombrix::url::Url>(ombrix::url::Url::parse("https://ombrix.app/"));
  const std::string_view input = fuzz::text(data, size);
  const auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

  std::vector<ombrix::url::Url> links = ombrix::window::links_from_payload(input);
  const std::vector<std::string> argv = {"ombrix-desktop", std::string(input)};
  if (auto link = ombrix::window::launch_link(argv)) links.push_back(std::move(*link));

  ombrix::window::WindowContext context(origin);
  context.set_pending_signin({"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", now - std::chrono::seconds(5)});
  for (const ombrix::url::Url& target : ombrix::window::handle_links(links, context, now)) {
    // The window is only ever sent to the service's own pages.
    if (!target.origin().same_origin(origin.origin())) __builtin_trap();
  }
  return 0;
}
