#include "window/new_window.h"

namespace ombrix::window {

std::optional<OpenOutside> handle_new_window(const url::Url& target) {
  const std::string& scheme = target.scheme();
  if (scheme == "http" || scheme == "https" || scheme == "mailto") return OpenOutside{target.href()};
  // tel, about, data, blob and the rest are dropped.
  return std::nullopt;
}

}  // namespace ombrix::window
