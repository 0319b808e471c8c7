// Origin resolution: which service the program talks to.

#include "program/origin.h"

#include "product/identity.h"

namespace ombrix::program {
namespace {

// Unicode White_Space (PropList.txt): U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

// Decodes the UTF-8 sequence at the start of `s`; *length receives its size.
// Returns U+FFFF (not white space) for anything ill-formed.
char32_t decode_first(std::string_view s, size_t* length) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t need = b0 < 0x80 ? 0 : b0 >= 0xf0 ? 3 : b0 >= 0xe0 ? 2 : b0 >= 0xc0 ? 1 : 0;
  *length = need + 1;
  if (need == 0) return b0 < 0x80 ? b0 : 0xffff;
  if (s.size() <= need) return 0xffff;
  char32_t c = b0 & (0x3f >> need);
  for (size_t i = 1; i <= need; ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
  return c;
}

// Trims Unicode white space from both ends of the valid UTF-8 text `s`.
std::string_view trim_unicode_white_space(std::string_view s) {
  size_t length = 0;
  while (!s.empty() && is_unicode_white_space(decode_first(s, &length))) s.remove_prefix(length);
  while (!s.empty()) {
    // Step back to the first byte of the last code point.
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
    if (!is_unicode_white_space(decode_first(s.substr(start), &length))) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t need;
    unsigned char lo = 0x80, hi = 0xbf;
    if (b0 < 0x80) {
      ++i;
      continue;
    } else if (b0 >= 0xc2 && b0 <= 0xdf) {
      need = 1;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
      need = 2;
      lo = b0 == 0xe0 ? 0xa0 : 0x80;
      hi = b0 == 0xed ? 0x9f : 0xbf;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
      need = 3;
      lo = b0 == 0xf0 ? 0x90 : 0x80;
      hi = b0 == 0xf4 ? 0x8f : 0xbf;
    } else {
      return false;
    }
    if (s.size() - i <= need) return false;
    for (size_t k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (b < lo || b > hi) return false;
      lo = 0x80;
      hi = 0xbf;
    }
    i += need + 1;
  }
  return true;
}

}  // namespace

std::variant<url::Url, std::string> resolve_origin(std::optional<std::string_view> value) {
  // 1. Unset, not UTF-8, or nothing but white space: the default origin.
  std::string_view text = product::kDefaultOrigin;
  if (value && is_valid_utf8(*value)) {
    const std::string_view trimmed = trim_unicode_white_space(*value);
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
