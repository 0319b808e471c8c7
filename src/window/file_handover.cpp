/*
 * Compares origins, not address text, so path and query play no part.
 */
#include "window/file_handover.h"

namespace ombrix::window {

std::optional<std::string> handover_origin(std::string_view page, const url::Url& service_origin) {
  const url::ParseResult parsed = url::Url::parse(page);
  const url::Url* as_url = url::as_url(parsed);
  // An address that does not parse is refused like a foreign one.
  if (as_url == nullptr || !as_url->origin().same_origin(service_origin.origin())) return std::nullopt;
  return service_origin.origin().serialize();
}

}  // namespace ombrix::window
