/*
 * Follows a browser sign-in through its two halves. start_signin draws random bytes, keeps the
 * verifier made from them in the WindowContext and returns the authorize address with the
 * verifier's hash. finish_signin later takes a code, uses up the kept verifier and returns the
 * page the window should load. Clock time and the random source are passed in, so the tests set
 * ages and bytes without waiting.
 */
#include "window/signin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/base64url.h"
#include "support/parsed_url.h"
#include "window/sha256.h"

namespace ombrix::window {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::parsed_url;

// Five hours past the clock's zero, so a creation time left at its default would not equal kStart
// by accident.
const auto kStart = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);

// The 32 random octets of the proof-key example, with its verifier and challenge.
const std::vector<std::uint8_t> kExampleBytes = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                                 125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                                 191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
constexpr const char* kExampleVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr const char* kExampleChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
// 17 characters, including '_' and '-', so it lies within the accepted length and alphabet.
constexpr const char* kCode = "AbCdEfGh_1234-xyz";

// The count is checked with EXPECT, which does not stop the test: the example bytes are returned
// even if another number was asked for.
platform::RandomBytes example_source(std::size_t count) {
  EXPECT_EQ(count, 32u);
  return kExampleBytes;
}

// ADD_FAILURE is used because the fatal FAIL cannot be used in a function that returns a value.
// The caller goes on with an empty address.
std::string opened_url(const std::variant<OpenOutside, product::Diagnostic>& outcome) {
  if (const auto* open = std::get_if<OpenOutside>(&outcome)) return open->url;
  ADD_FAILURE() << "sign-in did not start: " << std::get<product::Diagnostic>(outcome).message;
  return {};
}

std::string challenge_of(const std::string& authorize_url) {
  const auto at = authorize_url.find("?challenge=");
  // "?challenge=" is 11 characters long. An address without it gives an empty string, which then
  // fails the caller's length check.
  return at == std::string::npos ? std::string() : authorize_url.substr(at + 11);
}

TEST(StartSignin, KeepsTheVerifierAndOpensTheAuthorizePageWithItsChallenge) {
  WindowContext context(parsed_url("http://localhost:3000/"));
  EXPECT_EQ(opened_url(start_signin(context, example_source, kStart)),
            std::string("http://localhost:3000/desktop/authorize?challenge=") + kExampleChallenge);
  const std::optional<PendingSignin> pending = context.take_pending_signin();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->verifier, kExampleVerifier);
  EXPECT_EQ(pending->created, kStart);
}

TEST(StartSignin, SecondStartReplacesTheFirstVerifier) {
  WindowContext context(parsed_url("https://ombrix.app/"));
  const std::string first = challenge_of(opened_url(start_signin(context, platform::random_bytes, kStart)));
  const std::string second = challenge_of(opened_url(start_signin(context, platform::random_bytes, kStart)));
  for (const std::string& challenge : {first, second}) {
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, without padding.
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_TRUE(std::all_of(challenge.begin(), challenge.end(), platform::base64url_character)) << challenge;
  }
  EXPECT_NE(first, second);

  // A code from the first browser page arrives with the second verifier.
  const std::optional<url::Url> page = finish_signin(kCode, context, kStart + seconds(5));
  ASSERT_TRUE(page.has_value());
  const std::string fragment = page->fragment().value_or("");
  const std::string verifier = fragment.substr(fragment.find("&verifier=") + 10);
  EXPECT_EQ(verifier.size(), 43u);
  // Hashing the verifier found in the page must give the second challenge; the first would mean
  // that the later start had not replaced it.
  EXPECT_EQ(platform::base64url_encode(sha256(verifier)), second);
}

TEST(StartSignin, WithoutRandomnessKeepsTheEarlierSigninAndOpensNothing) {
  WindowContext context(parsed_url("https://ombrix.app/"));
  context.set_pending_signin(PendingSignin{"earlier", kStart});
  // The random source's result holds either bytes or an error code; this one reports the error
  // whatever count is asked for.
  const auto failing = [](std::size_t) -> platform::RandomBytes {
    return std::make_error_code(std::errc::function_not_supported);
  };
  const auto outcome = start_signin(context, failing, kStart + seconds(1));
  ASSERT_TRUE(std::holds_alternative<product::Diagnostic>(outcome));
  EXPECT_EQ(std::get<product::Diagnostic>(outcome).message,
            "no randomness for sign-in: " + std::make_error_code(std::errc::function_not_supported).message());
  // A failed start must leave the context as it was, so that a browser page opened earlier can
  // still complete its sign-in.
  const std::optional<PendingSignin> pending = context.take_pending_signin();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->verifier, "earlier");
}

TEST(FinishSignin, AcceptsAPendingSigninYoungerThan900WholeSeconds) {
  struct Case {
    const char* name;
    std::chrono::steady_clock::duration age;
    bool fresh;
  };
  const Case cases[] = {
      {"at once", seconds(0), true},
      {"899 seconds", seconds(899), true},
      {"just under 900 seconds counts as 899", seconds(900) - milliseconds(1), true},
      {"900 seconds", seconds(900), false},
      {"an hour", seconds(3600), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a new context, because finishing uses up the pending sign-in.
    WindowContext context(parsed_url("https://ombrix.app/"));
    context.set_pending_signin(PendingSignin{kExampleVerifier, kStart});
    const std::optional<url::Url> first = finish_signin(kCode, context, kStart + c.age);
    // Too old is not the same as malformed: an expired sign-in still yields a page, the error
    // page, while a malformed code yields none.
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->href(), c.fresh ? std::string("https://ombrix.app/desktop/signin#code=") + kCode +
                                           "&verifier=" + kExampleVerifier
                                     : "https://ombrix.app/signin?error=1");
    EXPECT_EQ(context.use_signin_pass(), c.fresh);

    // The pending sign-in went with the first link, whatever its age.
    const std::optional<url::Url> again = finish_signin(kCode, context, kStart + c.age);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->href(), "https://ombrix.app/signin?error=1");
    EXPECT_FALSE(context.use_signin_pass());
  }
}

TEST(FinishSignin, IgnoresMalformedCodesAndKeepsThePendingSignin) {
  struct Case {
    const char* name;
    std::string code;
    bool well_formed;
  };
  // A code needs 16 to 128 characters from letters, digits, '-' and '_'. The rows with a forbidden
  // character are 17 or 18 bytes long, so their length is fine and the character alone must cause
  // the refusal.
  const Case cases[] = {
      {"16 characters", std::string(16, 'a'), true},
      {"128 characters", std::string(128, 'Z'), true},
      {"every allowed kind", "az09AZ-_az09AZ-_", true},
      {"15 characters", std::string(15, 'a'), false},
      {"129 characters", std::string(129, 'a'), false},
      {"empty", "", false},
      {"a dot", "abcdefgh.ijklmnop", false},
      {"a tilde", "abcdefgh~ijklmnop", false},
      {"a space", "abcdefgh ijklmnop", false},
      {"a non-ASCII letter", "abcdefgh\xc3\xa9ijklmnop", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowContext context(parsed_url("https://ombrix.app/"));
    context.set_pending_signin(PendingSignin{kExampleVerifier, kStart});
    const std::optional<url::Url> page = finish_signin(c.code, context, kStart);
    EXPECT_EQ(page.has_value(), c.well_formed);
    EXPECT_EQ(context.use_signin_pass(), c.well_formed);
    // A refused code leaves the sign-in pending, so a stray link cannot use up one that is still
    // under way in the browser.
    EXPECT_EQ(context.take_pending_signin().has_value(), !c.well_formed);
  }
}

// The code is well formed here, so the missing pending sign-in alone leads to the error page, the
// same one an expired sign-in gets.
TEST(FinishSignin, WithNothingPendingSendsTheWindowToTheErrorPage) {
  WindowContext context(parsed_url("https://ombrix.app/"));
  const std::optional<url::Url> page = finish_signin(kCode, context, kStart);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->href(), "https://ombrix.app/signin?error=1");
  EXPECT_FALSE(context.use_signin_pass());
}

}  // namespace
}  // namespace ombrix::window
