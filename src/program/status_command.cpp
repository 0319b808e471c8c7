/*
 * Builds one status report, prints it as text or JSON, and derives the exit status from that same
 * report, so output and status agree.
 */
#include "program/status_command.h"

#include "product/identity.h"
#include "program/invocation.h"
#include "worker/status_report.h"

namespace ombrix::program {

int run_status(const url::Url& origin, const std::optional<std::filesystem::path>& pairing_file,
               const std::optional<std::filesystem::path>& journal_folder, const worker::HostStatus& host,
               bool network, std::shared_ptr<worker::DesktopProxy> desktop, bool json, std::FILE* out) {
  worker::StatusReport report = worker::gather_status(std::string(product::kVersion), origin, pairing_file,
                                                      journal_folder, std::move(desktop));
  // gather_status is not given these two values, so they are filled in before the report is
  // rendered and judged.
  report.host = host;
  report.network = network;
  // Invalid UTF-8 from a file or the environment becomes U+FFFD, not an exception.
  const std::string text =
      json ? worker::status_json(report).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"
           : worker::status_text(report);
  // Writes by length and flushes at once, so the report is out before the caller exits.
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return report.usable() ? kStatusUsable : kStatusNotUsable;
}

}  // namespace ombrix::program
