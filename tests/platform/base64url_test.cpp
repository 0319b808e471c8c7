/*
 * Compares the encoder's output with known pairs of bytes and text. The table goes through each
 * length of the last group, since one or two left-over bytes give a shorter tail instead of
 * padding, and through the two characters in which the URL-safe alphabet differs from plain
 * base64.
 */
#include "platform/base64url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::platform {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64url, EncodesWithTheUrlSafeAlphabetAndNoPadding) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string encoded;
  };
  // Each character carries six bits, and a short tail is filled with zero bits: "f" is 01100110,
  // split into 011001 and 100000, so 25 and 32, which are Z and g. The bytes fb ff bf split into
  // 62, 63, 62, 63 and so give -_-_.
  const Case cases[] = {
      {"empty", {}, ""},
      {"one byte gives two characters", bytes_of("f"), "Zg"},
      {"two bytes give three characters", bytes_of("fo"), "Zm8"},
      {"whole group", bytes_of("foo"), "Zm9v"},
      {"group and one byte", bytes_of("foob"), "Zm9vYg"},
      {"group and two bytes", bytes_of("fooba"), "Zm9vYmE"},
      {"two groups", bytes_of("foobar"), "Zm9vYmFy"},
      {"62 and 63 are dash and underscore", {0xfb, 0xff, 0xbf}, "-_-_"},
      {"high bits in a short tail", {0xff, 0xff}, "__8"},
      // The 32 random octets of the proof-key example and their verifier.
      {"proof-key example verifier",
       {116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186,
        22, 212, 37, 77, 105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121},
       "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base64url_encode(c.bytes), c.encoded);
  }
}

}  // namespace
}  // namespace ombrix::platform
