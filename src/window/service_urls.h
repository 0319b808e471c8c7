#pragma once
// Service URLs made by resolving the service's fixed paths against the origin
// (a URL with path "/", as start-up resolves it).

#include <string_view>

#include "platform/url.h"

namespace ombrix::window {

// The browser's sign-in page: "/desktop/authorize?challenge=<challenge>".
[[nodiscard]] url::Url authorize_url(const url::Url& origin, std::string_view challenge);

// The window's sign-in page with the one-time code and the verifier in the
// fragment, which the window never sends to the server:
// "/desktop/signin#code=<code>&verifier=<verifier>". Both are base64url-alphabet
// text, checked by the caller, and go in unescaped.
[[nodiscard]] url::Url signin_page_url(const url::Url& origin, std::string_view code,
                                       std::string_view verifier);

// origin + "/signin?error=1".
[[nodiscard]] url::Url signin_error_url(const url::Url& origin);

}  // namespace ombrix::window
