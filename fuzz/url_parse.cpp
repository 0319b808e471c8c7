// The URL parser over any text, and every component of what it accepts. A
// URL's serialisation parses back to the same URL, and the parser's shortcut
// for serialised URLs gives what the state machine alone gives.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "platform/url.h"
#include "platform/url_parser.h"

namespace {

void expect_same_as_state_machine(std::string_view input, const ombrix::url::ParseResult& parsed) {
  const ombrix::url::ParseResult reference = ombrix::url::Parser::parse(input, nullptr, false);
  const auto* url = ombrix::url::as_url(parsed);
  const auto* expected = ombrix::url::as_url(reference);
  if (parsed.index() != reference.index()) __builtin_trap();
  if (url == nullptr ? std::get<ombrix::url::UrlError>(parsed) != std::get<ombrix::url::UrlError>(reference)
                     : url->href() != expected->href() || url->pathname() != expected->pathname()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const ombrix::url::ParseResult parsed = ombrix::url::Url::parse(input);
  expect_same_as_state_machine(input, parsed);
  const auto* url = ombrix::url::as_url(parsed);
  if (url == nullptr) return 0;
  fuzz::touch_components(*url);
  const ombrix::url::ParseResult again = ombrix::url::Url::parse(url->href());
  expect_same_as_state_machine(url->href(), again);
  const auto* reparsed = ombrix::url::as_url(again);
  if (reparsed == nullptr || reparsed->href() != url->href()) __builtin_trap();
  return 0;
}
