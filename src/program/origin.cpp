// Origin resolution: which service the program talks to.

#include "program/origin.h"

#include "platform/utf8.h"
#include "product/identity.h"

namespace ombrix::program {

std::variant<url::Url, std::string> resolve_origin(std::optional<std::string_view> value) {
  // 1. Unset, not UTF-8, or nothing but white space: the default origin.
  std::string_view text = product::kDefaultOrigin;
  if (value && platform::is_valid_utf8(*value)) {
    const std::string_view trimmed = platform::trim_white_space(*value);
    if (!trimmed.empty()) text = trimmed;
  }
  // 2. Parse as an absolute URL.
  const url::ParseResult parsed = url::Url::parse(text);
  if (const auto* error = std::get_if<url::UrlError>(&parsed)) {
    return "OMBRIX_URL is not a URL: " + std::string(url::to_text(*error));
  }
  const url::Url& url = std::get<url::Url>(parsed);
  // 3. and 4. https anywhere; http only on a local host, compared on the
  // normalised host text.
  const std::string host = url.hostname();
  const bool local = host == "localhost" || host == "127.0.0.1" || host == "[::1]";
  if (!(url.scheme() == "https" || (url.scheme() == "http" && local))) {
    return std::string("OMBRIX_URL must be https (or http on localhost)");
  }
  // 5. The origin's ASCII serialisation, parsed again: path "/", nothing else.
  url::ParseResult origin = url::Url::parse(url.origin().serialize());
  if (url::Url* origin_url = std::get_if<url::Url>(&origin)) return std::move(*origin_url);
  // An http(s) origin always parses again; this only guards the invariant.
  return "OMBRIX_URL is not a URL: " + std::string(url::to_text(std::get<url::UrlError>(origin)));
}

}  // namespace ombrix::program
