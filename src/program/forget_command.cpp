#include "program/forget_command.h"

#include <string>
#include <system_error>
#include <variant>

#include "platform/private_file.h"
#include "platform/translation.h"
#include "product/diagnostic.h"
#include "product/identity.h"
#include "program/invocation.h"
#include "window/scheme_registration.h"
#include "worker/messages.h"
#include "worker/pairing_store.h"
#include "worker/service_client.h"

namespace ombrix::program {

namespace {

// The person waits at a terminal: a service that does not answer within this
// is reported, and the pairing kept for another try.
constexpr worker::ClientTimeouts kUnpairTimeouts{.connect = std::chrono::seconds(10),
                                                 .read = std::chrono::seconds(20),
                                                 .write = std::chrono::seconds(20),
                                                 .slow = std::chrono::seconds(20)};
// mimeapps.list is the desktop's; one larger than this is not read whole.
constexpr std::size_t kMaxMimeappsList = 1024 * 1024;

struct Report {
  std::FILE* out;
  bool removed_any = false;
  bool all_done = true;

  void removed(const std::filesystem::path& file) {
    const std::string line = platform::fill(_("Removed {file}"), {{"file", file.string()}}) + "\n";
    std::fputs(line.c_str(), out);
    removed_any = true;
  }
  void failed(const std::string& message) {
    std::fflush(out);
    product::write_diagnostic(message);
    all_done = false;
  }
};

// Removes `file` (a link itself, not what it points at); one that is not there is no error.
void remove_file(const std::filesystem::path& file, Report& report) {
  std::error_code error;
  if (std::filesystem::remove(file, error)) {
    report.removed(file);
  } else if (error) {
    report.failed("could not remove " + file.string() + ": " + error.message());
  }
}

// The service's unpair call for the pairing in the file, then the file. A
// service that already refuses the token has forgotten it.
void unpair(const url::Url& origin, const std::filesystem::path& file, Report& report) {
  const worker::PairingFile read = worker::read_pairing_file(file, origin);
  const std::optional<worker::Pairing>& pairing = read.pairing;
  if (read.for_another_service) {
    // Its token may go to no other service, and only that one can forget it.
    report.failed("kept " + file.string() + ": it holds the pairing of another service (forget it with that " +
                  "service's OMBRIX_URL)");
    return;
  }
  if (!pairing) {
    // Damaged or not a pairing at all: nothing to tell the service.
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) remove_file(file, report);
    return;
  }
  worker::ServiceClient client = worker::build_client(product::kVersion, origin, kUnpairTimeouts);
  const worker::ServiceResult result =
      worker::call(client, product::WorkEndpoint::unpair, pairing->token, worker::unpair_body());
  if (const auto* failure = std::get_if<worker::Failure>(&result)) {
    report.failed("could not tell ombrix to forget this computer: " + failure->text +
                  "; the pairing is kept, to try again");
    return;
  }
  const std::string line =
      platform::fill(std::holds_alternative<worker::Unauthorized>(result)
                         ? _("{product} had already forgotten this computer (device {device}).")
                         : _("{product} has forgotten this computer (device {device})."),
                     {{"product", product::kProductName}, {"device", pairing->device}}) +
      "\n";
  std::fputs(line.c_str(), report.out);
  // Deleted only while it still holds the token that was unpaired: another
  // copy may have written a new pairing meanwhile.
  worker::open_pairing_store(origin, file)->forget(pairing->token);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
    report.removed(file);
  } else if (const auto now = worker::read_pairing_file(file, origin).pairing; now && now->token != pairing->token) {
    report.failed("kept " + file.string() + ": it holds a pairing made meanwhile");
  } else {
    report.failed("could not remove " + file.string());
  }
}

// The handler entry out of the desktop's list of default applications.
void drop_default(const std::filesystem::path& list, Report& report) {
  const std::optional<std::string> text = platform::read_private_file(list, kMaxMimeappsList);
  if (!text) return;
  const std::optional<std::string> changed = window::without_scheme_handler(*text);
  if (!changed) return;
  if (const std::error_code error = platform::replace_private_file(list, *changed)) {
    report.failed("could not change " + list.string() + ": " + error.message());
    return;
  }
  const std::string line =
      platform::fill(_("Removed the ombrix:// handler from {file}"), {{"file", list.string()}}) + "\n";
  std::fputs(line.c_str(), report.out);
  report.removed_any = true;
}

}  // namespace

ForgetPlace forget_place(url::Url origin, const platform::BaseDirEnvironment& dirs,
                         std::optional<std::filesystem::path> autostart_entry) {
  ForgetPlace place{std::move(origin), std::nullopt, std::move(autostart_entry), std::nullopt, std::nullopt};
  if (auto data = platform::data_dir(dirs, product::kAppId)) place.pairing_file = *data / "agents.json";
  // The base directories' own folders: applications/ in the data home, the
  // defaults list in the configuration home.
  if (auto applications = platform::data_dir(dirs, "applications")) {
    place.handler_entry = *applications / product::kSchemeHandlerDesktopFile;
  }
  place.mimeapps_list = platform::config_dir(dirs, "mimeapps.list");
  return place;
}

int forget_this_computer(const ForgetPlace& place, std::FILE* out) {
  Report report{out};
  if (place.pairing_file) unpair(place.origin, *place.pairing_file, report);
  if (place.autostart_entry) remove_file(*place.autostart_entry, report);
  if (place.handler_entry) remove_file(*place.handler_entry, report);
  if (place.mimeapps_list) drop_default(*place.mimeapps_list, report);
  if (!report.removed_any && report.all_done) {
    const std::string line =
        platform::fill(_("Nothing to remove: this computer was not paired, and {product} had not set it up to start "
                         "at login or to open ombrix:// links."),
                       {{"product", product::kProductName}}) +
        "\n";
    std::fputs(line.c_str(), out);
  }
  std::fflush(out);
  return report.all_done ? kStatusUsable : kStatusNotUsable;
}

}  // namespace ombrix::program
