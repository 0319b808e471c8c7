#pragma once
// `--status`: what the agent host sees, printed without a display, a window or
// the single-instance hand-over, so it may run beside the open window.

#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/url.h"
#include "worker/status_report.h"

namespace ombrix::program {

// Gathers the report, with `host` as the running agent host said and
// `network` as the system said, writes it
// to `out` (text, or one JSON object and a newline) and returns the exit
// status: usable or not.
[[nodiscard]] int run_status(const url::Url& origin, const std::optional<std::filesystem::path>& pairing_file,
                             const worker::HostStatus& host, bool network, bool json, std::FILE* out);

}  // namespace ombrix::program
