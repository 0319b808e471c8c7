#pragma once
// Pairing this computer with the user's account. A signed-in service page
// hands the device token and device id to the desktop side by navigating to
// the pairing path; the navigation policy passes the URL here, and the caller
// records an accepted pairing with `PairingStore::pair`.

#include <string_view>
#include <variant>

#include "platform/url.h"
#include "product/diagnostic.h"
#include "window/window_context.h"
#include "worker/pairing_store.h"

namespace ombrix::window {

// The line written for a refused pairing, whichever check failed.
inline constexpr std::string_view kPairingRefused =
    "ignored a pairing that did not come from an ombrix page";

// The pairing that `pairing_url` asks for, when the last `token` of its query
// passes valid_token, the last `device` is 1 to 18 ASCII digits, and the page
// that the window shows now is on the service origin (not the local splash page,
// not another site). Otherwise the refusal line.
[[nodiscard]] std::variant<worker::Pairing, product::Diagnostic> accept_pairing(const url::Url& pairing_url,
                                                                                const WindowContext& context);

}  // namespace ombrix::window
