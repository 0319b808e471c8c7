// The URL parser over any text, and every component of what it accepts. A
// URL's serialisation parses back to the same URL.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "platform/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ombrix::url::ParseResult parsed = ombrix::url::Url::parse(fuzz::text(data, size));
  const auto* url = ombrix::url::as_url(parsed);
  if (url == nullptr) return 0;
  fuzz::touch_components(*url);
  const ombrix::url::ParseResult again = ombrix::url::Url::parse(url->href());
  const auto* reparsed = ombrix::url::as_url(again);
  if (reparsed == nullptr || reparsed->href() != url->href()) __builtin_trap();
  return 0;
}
