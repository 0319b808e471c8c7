/*
 * Checks that random_bytes() returns as many bytes as asked for, none included, fills a large
 * buffer to its end and gives different bytes on a second draw.
 */
#include "platform/random_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix::platform {
namespace {

std::vector<std::uint8_t> draw(std::size_t count) {
  RandomBytes result = random_bytes(count);
  if (const auto* error = std::get_if<std::error_code>(&result)) {
    ADD_FAILURE() << "random source failed: " << error->message();
    return {};
  }
  return std::get<std::vector<std::uint8_t>>(std::move(result));
}

TEST(RandomBytes, FillsExactlyTheCountAsked) {
  struct Case {
    const char* name;
    std::size_t count;
  };
  const Case cases[] = {{"nothing", 0}, {"a verifier's worth", 32}, {"many pages", 1u << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = draw(c.count);
    ASSERT_EQ(bytes.size(), c.count);
    // Short draws have no 64-byte tail to look at. For the large one, 64 random bytes are all zero
    // with a chance of 2^-512, so the check does not fail by accident.
    if (c.count < 64) continue;
    const auto tail = bytes.end() - 64;
    EXPECT_TRUE(std::any_of(tail, bytes.end(), [](std::uint8_t b) { return b != 0; }))
        << "the end of the buffer was never written";
  }
}

TEST(RandomBytes, TwoDrawsDiffer) { EXPECT_NE(draw(32), draw(32)); }

}  // namespace
}  // namespace ombrix::platform
