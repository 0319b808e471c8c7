/*
 * Checks sha256 against known digests, read as hex through a local helper, and against the
 * proof-key example, read as base64url.
 */
#include "window/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/base64url.h"

namespace ombrix::window {
namespace {

std::string hex(const Sha256Digest& digest) {
  std::string out;
  for (std::uint8_t byte : digest) {
    // Two digits and the terminating zero. The padding in %02x matters: byte 0x0a must give "0a",
    // or the text would be shorter than 64 characters.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

TEST(Sha256, MatchesTheStandardTestVectors) {
  struct Case {
    const char* name;
    std::string input;
    const char* digest;
  };
  // The third input is 56 bytes long; with the marker byte and the 8-byte length that makes 65, so
  // the padding spills into a second 64-byte block.
  const Case cases[] = {
      {"empty input", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(sha256(c.input)), c.digest);
  }
}

TEST(Sha256, GivesTheProofKeyExampleChallengeFromItsVerifier) {
  EXPECT_EQ(platform::base64url_encode(sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace ombrix::window
