// The application/x-www-form-urlencoded parser (URL Standard, section 5.1).

#include "platform/url_internal.h"
#include "platform/utf8.h"

namespace ombrix::url {
namespace {

// "Replace any 0x2B (+) in name and value with 0x20 (SP)", then "UTF-8 decode
// without BOM" the percent-decoding.
std::string decode_form_part(std::string_view part) {
  std::string decoded;
  decoded.reserve(part.size());
  bool ascii = true;
  for (size_t i = 0; i < part.size(); ++i) {
    const auto c = static_cast<unsigned char>(part[i]);
    if (c == '+') {
      decoded.push_back(' ');
    } else if (c == '%' && i + 2 < part.size() && detail::is_ascii_hex_digit(part[i + 1]) &&
               detail::is_ascii_hex_digit(part[i + 2])) {
      const int byte = detail::hex_value(part[i + 1]) * 16 + detail::hex_value(part[i + 2]);
      ascii = ascii && byte < 0x80;
      decoded.push_back(static_cast<char>(byte));
      i += 2;
    } else {
      ascii = ascii && c < 0x80;
      decoded.push_back(static_cast<char>(c));
    }
  }
  if (ascii || platform::is_valid_utf8(decoded)) return decoded;
  return platform::decode_utf8_lossy(decoded);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> output;
  // "Let sequences be the result of splitting input on 0x26 (&)."
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view bytes = input.substr(start, end - start);
    start = end + 1;
    // "If bytes is the empty byte sequence, then continue."
    if (bytes.empty()) continue;
    // "If bytes contains a 0x3D (=), then let name be the bytes from the start of
    // bytes up to but excluding its first 0x3D (=), and let value be the bytes,
    // if any, after the first 0x3D (=) up to the end of bytes."
    const size_t eq = bytes.find('=');
    const std::string_view name = bytes.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : bytes.substr(eq + 1);
    output.emplace_back(decode_form_part(name), decode_form_part(value));
  }
  return output;
}

}  // namespace ombrix::url
