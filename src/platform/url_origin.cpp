// Origins (HTML Standard's origin concept as the URL Standard's "origin" getter
// produces it) and their ASCII serialisation.

#include "platform/url_internal.h"

namespace ombrix::url {
namespace {

// The port that counts for comparison: the given one, or the scheme's default.
int effective_port(const Origin& origin) {
  if (origin.port) return *origin.port;
  return detail::default_port(detail::scheme_kind(origin.scheme));
}

}  // namespace

std::string Origin::serialize() const {
  // "If origin is an opaque origin, then return "null"."
  if (opaque) return "null";
  // "Let result be origin's scheme. Append "://". Append origin's host,
  // serialized. If origin's port is non-null, append a U+003A (:) code point
  // and origin's port, serialized."
  std::string result;
  result.reserve(scheme.size() + 3 + host.size() + 6);
  result.append(scheme).append("://").append(host);
  if (port) result.append(":").append(std::to_string(*port));
  return result;
}

bool Origin::same_origin(const Origin& other) const {
  // "If A and B are the same opaque origin, then return true" — copies of an
  // opaque origin are not tracked, so an opaque origin matches nothing.
  if (opaque || other.opaque) return false;
  // "If A and B are both tuple origins and their schemes, hosts, and port are
  // identical, then return true." An absent port is the scheme's default.
  return scheme == other.scheme && host == other.host &&
         effective_port(*this) == effective_port(other);
}

Origin Url::origin() const {
  using detail::SchemeKind;
  const SchemeKind kind = detail::scheme_kind(scheme_);
  switch (kind) {
    case SchemeKind::http:
    case SchemeKind::https:
    case SchemeKind::ws:
    case SchemeKind::wss:
    case SchemeKind::ftp:
      // "Return the tuple origin (url's scheme, url's host, url's port, null)."
      return Origin{false, scheme_, host_.value_or(std::string()), port_};
    case SchemeKind::file:
      // "Unfortunate as it is, this is left as an exercise to the reader. When in
      // doubt, return a new opaque origin."
      return Origin{};
    case SchemeKind::none:
      break;
  }
  if (scheme_ == "blob") {
    // "Let pathURL be the result of parsing the result of URL path serializing
    // url. If pathURL is failure, then return a new opaque origin. If pathURL's
    // scheme is "http", "https", or "file", then return pathURL's origin."
    const ParseResult path_url = Url::parse(path_);
    if (const Url* inner = as_url(path_url)) {
      const SchemeKind inner_kind = detail::scheme_kind(inner->scheme());
      if (inner_kind == SchemeKind::http || inner_kind == SchemeKind::https ||
          inner_kind == SchemeKind::file) {
        return inner->origin();
      }
    }
  }
  // "Return a new opaque origin."
  return Origin{};
}

}  // namespace ombrix::url
