// "Domain to ASCII" (URL Standard, section 3.5) through ICU's UTS #46.

#include <unicode/uidna.h>

#include <cstdlib>
#include <cstdio>

#include "platform/url_internal.h"

namespace ombrix::url::detail {
namespace {

// The URL Standard runs UTS #46 ToASCII with CheckHyphens, VerifyDnsLength and
// UseSTD3ASCIIRules false, and CheckBidi, CheckJoiners true, nontransitional.
// ICU always reports the hyphen, empty-label and length problems, so those bits
// are dropped from its answer rather than switched off.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// One UTS #46 object for the process. ICU's UIDNA is immutable once opened, so
// concurrent conversions through it are safe; the function-local static makes
// the opening itself thread-safe.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) {
      // ICU's data is part of the library; without it no domain can be parsed.
      std::fprintf(stderr, "ombrix: ICU UTS #46 is unavailable: %s\n", u_errorName(status));
      std::abort();
    }
    return idna;
  }();
  return instance;
}

// ICU writes its answer into a buffer that the caller sizes; here that is the
// end of `into`, and a conversion runs as `convert(dest, capacity, info,
// status)`. The room is sized from the input (`expected` bytes); should the
// answer be longer still (UTS #46 maps a few characters to many), the
// conversion runs once more with exactly the length ICU reported. On success
// `into` ends with the answer; on failure it is as it was and the result is
// false.
template <typename Convert>
bool append_converted(std::string& into, size_t expected, UIDNAInfo& info, Convert convert) {
  const size_t start = into.size();
  size_t room = expected;
  for (int attempt = 0; attempt < 2 && room <= static_cast<size_t>(INT32_MAX); ++attempt) {
    into.resize(start + room);
    UErrorCode status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    const int32_t length = convert(into.data() + start, static_cast<int32_t>(room), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      room = static_cast<size_t>(length) + 1;
      continue;
    }
    if (U_FAILURE(status)) break;
    into.resize(start + static_cast<size_t>(length));
    return true;
  }
  into.resize(start);
  return false;
}

// UTS #46 (since revision 31) adds a validity criterion that ICU 72 predates:
// "If not CheckHyphens, the label must not begin with "xn--"", for the label as
// decoded from Punycode. Such a label has hyphens in positions 3 and 4, so ICU
// reports UIDNA_ERROR_HYPHEN_3_4 for it; only then is the Unicode form needed.
// Each character of Punycode yields at most one code point, four UTF-8 bytes.
// A domain that cannot be decoded at all counts as holding such a label.
bool has_decoded_ace_label(std::string_view ascii) {
  std::string decoded;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const bool converted = append_converted(
      decoded, 4 * ascii.size() + 1, info, [ascii](char* dest, int32_t capacity, UIDNAInfo* info, UErrorCode* status) {
        return uidna_nameToUnicodeUTF8(uts46(), ascii.data(), static_cast<int32_t>(ascii.size()), dest, capacity,
                                       info, status);
      });
  return !converted || has_ace_label(decoded);
}

}  // namespace

bool has_ace_label(std::string_view domain) {
  size_t start = 0;
  while (start < domain.size()) {
    if (domain.size() - start >= 4 && (domain[start] | 0x20) == 'x' &&
        (domain[start + 1] | 0x20) == 'n' && domain[start + 2] == '-' && domain[start + 3] == '-') {
      return true;
    }
    const size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

std::optional<UrlError> domain_to_ascii(std::string_view domain, std::string& out) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // "If beStrict is false, domain is an ASCII string, and strictly splitting
  // domain on U+002E (.) does not produce any item that starts with an ASCII
  // case-insensitive match for "xn--", this step is equivalent to ASCII
  // lowercasing domain."
  if (ascii && !has_ace_label(domain)) {
    if (domain.empty()) return UrlError::invalid_idn;
    const size_t start = out.size();
    out.append(domain);
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(to_ascii_lower(out[i]));
    return std::nullopt;
  }
  // "Let result be the result of running Unicode ToASCII with domain_name set to
  // domain, CheckHyphens set to beStrict, CheckBidi set to true, CheckJoiners set
  // to true, UseSTD3ASCIIRules set to beStrict, Transitional_Processing set to
  // false, VerifyDnsLength set to beStrict, and IgnoreInvalidPunycode set to false."
  // Room for three bytes out per byte in: the longest common answer is a
  // domain of one-character labels, where "\u00fc." (three bytes) becomes
  // "xn--tda." (eight). Only mappings to many characters need the second run.
  if (domain.size() > static_cast<size_t>(INT32_MAX)) return UrlError::invalid_idn;
  const size_t start = out.size();
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const bool converted = append_converted(
      out, 3 * domain.size() + 64, info, [domain](char* dest, int32_t capacity, UIDNAInfo* info, UErrorCode* status) {
        return uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()), dest, capacity,
                                      info, status);
      });
  if (!converted) return UrlError::invalid_idn;
  const std::string_view result = std::string_view(out).substr(start);
  // "If result is a failure value, domain-to-ASCII validation error, return failure."
  // "If result is the empty string, domain-to-ASCII validation error, return failure."
  if ((info.errors & ~kIgnoredErrors) != 0 ||
      ((info.errors & UIDNA_ERROR_HYPHEN_3_4) != 0 && has_decoded_ace_label(result)) || result.empty()) {
    out.resize(start);
    return UrlError::invalid_idn;
  }
  return std::nullopt;
}

}  // namespace ombrix::url::detail
