// The URL parser over a base and an input, given as "base\ninput"; the input is
// resolved against the base when the base parses.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "platform/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [base_text, input] = fuzz::split_first_line(fuzz::text(data, size));
  const ombrix::url::ParseResult base = ombrix::url::Url::parse(base_text);
  const ombrix::url::ParseResult parsed = ombrix::url::Url::parse(input, ombrix::url::as_url(base));
  if (const auto* url = ombrix::url::as_url(parsed)) fuzz::touch_components(*url);
  return 0;
}
