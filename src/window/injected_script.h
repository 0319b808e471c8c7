#pragma once
// The script that gives the main window's own pages their frozen
// window.__OMBRIX_DESKTOP__ object.

#include <optional>
#include <string>

#include "platform/url.h"

namespace ombrix::window {

// The compact, key-sorted JSON text of the injected object.
[[nodiscard]] std::string injected_object(const url::Url& origin,
                                          const std::optional<std::string>& agent_device);

// The whole user script: defines the property read-only, non-enumerable and
// non-configurable, with a frozen value.
[[nodiscard]] std::string injected_script(const url::Url& origin,
                                          const std::optional<std::string>& agent_device);

// injected_script, run only in documents of the service origin and in the
// local pages: the object carries the device id, and other sites that load in
// the window get no object at all. The script runs before any of the page's
// own, so the document's location is still the one it was loaded from.
[[nodiscard]] std::string window_script(const url::Url& origin, const std::optional<std::string>& agent_device);

}  // namespace ombrix::window
