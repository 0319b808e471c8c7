#pragma once
// Handing a URL to the user's default application for its scheme: the web
// browser for http and https, the mail client for mailto, the telephony handler
// for tel. Decisions name the text; the desktop side runs the opener (xdg-open).

#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace ombrix::window {

// `url` is always the serialisation of a parsed URL, so it begins with a scheme
// and an opener can never mistake it for one of its options.
struct OpenOutside {
  std::string url;
  friend bool operator==(const OpenOutside&, const OpenOutside&) = default;
};

// Whether a page may have an outside application started now: when the user
// asked for it with a click or a key, or when the window shows a page of the
// service. Another site that the window shows may not start the user's
// programs from script.
[[nodiscard]] bool may_open_outside(bool user_gesture, const std::optional<url::Url>& current_page,
                                    const url::Url& service_origin);

// The message when no opener can be started or the opener reports failure.
// The caller goes on as if the URL had been opened.
[[nodiscard]] inline std::string open_outside_failure(std::string_view url, std::string_view error) {
  std::string message = "could not open ";
  message += url;
  message += ": ";
  message += error;
  return message;
}

}  // namespace ombrix::window
