#pragma once
// Deep links of the program's own scheme, which the desktop hands over at
// launch or through a later launch: ombrix://auth?code=… finishes the browser
// sign-in, ombrix://open?to=… shows a page of the web application. Anything
// else is dropped without a message.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url.h"
#include "window/window_context.h"

namespace ombrix::window {

// Handles `links` in order, each on its own, at monotonic instant `now`, and
// returns where the main window goes, in order. Call it only while the main
// window exists: without the window the whole list is dropped, before an auth
// link could take the pending sign-in. May run on any thread.
[[nodiscard]] std::vector<url::Url> handle_links(std::span<const url::Url> links, WindowContext& context,
                                                 std::chrono::steady_clock::time_point now);

// The deep link of a command line (program path first): its only argument when
// that is an absolute URL of the deep-link scheme. Read at launch, and by
// `second_launch` for a later launch's command line.
[[nodiscard]] std::optional<url::Url> launch_link(std::span<const std::string> argv);

// The links of a "deep-link://new-url" payload, a JSON array of URL texts;
// nothing when the payload is not such an array.
[[nodiscard]] std::vector<url::Url> links_from_payload(std::string_view payload);

}  // namespace ombrix::window
