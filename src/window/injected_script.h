#pragma once
// The script that gives every page of the main window its frozen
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

}  // namespace ombrix::window
