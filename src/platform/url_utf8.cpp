// UTF-8 checks and "UTF-8 decode without BOM" (Encoding Standard), for the
// parser's input, hosts and form-urlencoded values.

#include "platform/url_internal.h"

namespace ombrix::url::detail {
namespace {

// Length of the well-formed UTF-8 sequence at `s[i]`, or 0 when it is ill-formed;
// `*bad` then receives the length of its maximal subpart (at least 1).
size_t utf8_sequence(std::string_view s, size_t i, size_t* bad) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t need;
  unsigned char lo = 0x80, hi = 0xbf;
  if (b0 < 0x80) return 1;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    need = 1;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    need = 2;
    if (b0 == 0xe0) lo = 0xa0;
    if (b0 == 0xed) hi = 0x9f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    need = 3;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      *bad = k;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) {
      *bad = k;
      return 0;
    }
    lo = 0x80;
    hi = 0xbf;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view input) {
  size_t bad = 0;
  for (size_t i = 0; i < input.size();) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t len = utf8_sequence(input, i, &bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 8);
  size_t bad = 0;
  for (size_t i = 0; i < input.size();) {
    const size_t len = utf8_sequence(input, i, &bad);
    if (len == 0) {
      out.append("\xEF\xBF\xBD");
      i += bad;
    } else {
      out.append(input.data() + i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace ombrix::url::detail
