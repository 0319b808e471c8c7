/*
 * Turns a pairing URL into a token and device id, or into a refusal line that is the same
 * whichever check failed. The query is read first, then both values and the page now shown are
 * checked together. Nothing is stored here; the caller passes the result on.
 */
#include "window/pairing.h"

#include <optional>
#include <string>

namespace ombrix::window {

namespace {

// Any number of 18 digits fits a signed 64-bit integer; one of 19 may not.
constexpr std::size_t kMaxDeviceDigits = 18;

bool valid_device(std::string_view device) {
  if (device.empty() || device.size() > kMaxDeviceDigits) return false;
  for (char c : device) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool current_page_on_service(const WindowContext& context) {
  const std::optional<url::Url> page = context.current_page();
  return page && page->origin().same_origin(context.origin().origin());
}

}  // namespace

std::variant<worker::Pairing, product::Diagnostic> accept_pairing(const url::Url& pairing_url,
                                                                  const WindowContext& context) {
  std::optional<std::string> token;
  std::optional<std::string> device;
  if (pairing_url.query()) {
    // A later pair of the same name replaces an earlier one.
    for (auto& [name, value] : url::parse_form_urlencoded(*pairing_url.query())) {
      if (name == "token") token = std::move(value);
      if (name == "device") device = std::move(value);
    }
  }
  // Each optional is tested before it is dereferenced, so the order of these checks matters.
  if (!token || !worker::valid_token(*token) || !device || !valid_device(*device) ||
      !current_page_on_service(context)) {
    return product::Diagnostic{std::string(kPairingRefused)};
  }
  return worker::Pairing{std::move(*token), std::move(*device)};
}

}  // namespace ombrix::window
