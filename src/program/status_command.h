#pragma once
// `--status`: what the agent host sees, printed without a display, a window or
// the single-instance hand-over, so it may run beside the open window.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/url.h"
#include "worker/status_report.h"

namespace ombrix::program {

// Gathers the report, with `host` as the running agent host said, `network`
// as the system said and `desktop` (may be null) as the desktop's proxy,
// writes it to `out` (text, or one JSON object and a newline) and returns the
// exit status: usable or not.
[[nodiscard]] int run_status(const url::Url& origin, const std::optional<std::filesystem::path>& pairing_file,
                             const std::optional<std::filesystem::path>& journal_folder,
                             const worker::HostStatus& host, bool network,
                             std::shared_ptr<worker::DesktopProxy> desktop, bool json, std::FILE* out);

}  // namespace ombrix::program
