/*
 * Checks how a pairing URL becomes a worker::Pairing or a Diagnostic. accept_pairing reads the
 * token and the device from the query and the page being shown from the WindowContext, so the page
 * must be set before the call. A pairing is accepted when that page is on the service origin and
 * both values are well formed. The refusals in the table share one message.
 */
#include "window/pairing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/parsed_url.h"

namespace ombrix::window {
namespace {

using testing::parsed_url;

// Device tokens of a given length: the prefix, then letters, digits, '-' and '_'.
std::string token_of_length(std::size_t length) {
  std::string token = "omdev_";
  // The prefix and this body are both six characters long, so the first one added is body[6 % 6],
  // the 'a'. From twelve characters on, a token holds each kind of character that is allowed.
  const std::string body = "aZ09-_";
  while (token.size() < length) token += body[token.size() % body.size()];
  return token;
}

// Both lengths lie inside the accepted range of 26 to 134 characters. They differ so that a test
// can tell which of two tokens was taken.
const std::string kToken = token_of_length(40);
const std::string kOtherToken = token_of_length(30);

TEST(AcceptPairing, AcceptsWellFormedValuesFromAServicePage) {
  struct Case {
    const char* name;
    std::string query;
    // The pairing expected; nothing for the refusal.
    std::optional<worker::Pairing> expected;
    // A case that gives no page gets a service page. Where std::nullopt is written twice, the
    // first means a refusal and the second means that no page is shown.
    std::optional<std::string> current_page = "https://ombrix.app/account/devices";
  };
  // After the six characters of the prefix, 20 to 128 more are accepted, so totals of 26 and 134
  // pass while 25 and 135 fail. The device is one to 18 digits and is kept as text, which is why
  // 007 keeps its zeros. The limit counts digits and not the value. When a name is repeated the
  // last value wins, even if it is bad and the earlier one was good.
  const Case cases[] = {
      {"plain pair", "token=" + kToken + "&device=42", worker::Pairing{kToken, "42"}},
      {"later token replaces the earlier", "token=" + kOtherToken + "&device=1&token=" + kToken,
       worker::Pairing{kToken, "1"}},
      {"later device replaces the earlier", "device=1&token=" + kToken + "&device=2",
       worker::Pairing{kToken, "2"}},
      {"a later bad token wins too", "token=" + kToken + "&token=omdev_&device=1", std::nullopt},
      {"other names are ignored", "x=1&token=" + kToken + "&device=9&next=%2Fapp",
       worker::Pairing{kToken, "9"}},
      {"escapes are decoded", "token=omdev%5F" + kToken.substr(6) + "&device=%31%32",
       worker::Pairing{kToken, "12"}},
      {"device 0", "token=" + kToken + "&device=0", worker::Pairing{kToken, "0"}},
      {"leading zeros stay", "token=" + kToken + "&device=007", worker::Pairing{kToken, "007"}},
      {"18 digits", "token=" + kToken + "&device=123456789012345678",
       worker::Pairing{kToken, "123456789012345678"}},
      {"shortest token", "token=" + token_of_length(26) + "&device=1",
       worker::Pairing{token_of_length(26), "1"}},
      {"longest token", "token=" + token_of_length(134) + "&device=1",
       worker::Pairing{token_of_length(134), "1"}},
      {"query without values", "", std::nullopt},
      {"no token", "device=1", std::nullopt},
      {"token too short", "token=" + token_of_length(25) + "&device=1", std::nullopt},
      {"token too long", "token=" + token_of_length(135) + "&device=1", std::nullopt},
      {"token with a dot", "token=" + kToken + ".x&device=1", std::nullopt},
      {"token with another prefix", "token=omtok_" + kToken.substr(6) + "&device=1", std::nullopt},
      {"no device", "token=" + kToken, std::nullopt},
      {"empty device", "token=" + kToken + "&device=", std::nullopt},
      {"19 digits", "token=" + kToken + "&device=1234567890123456789", std::nullopt},
      {"device with a letter", "token=" + kToken + "&device=12a", std::nullopt},
      {"device with a plus read as a space", "token=" + kToken + "&device=1+2", std::nullopt},
      {"no page shown yet", "token=" + kToken + "&device=1", std::nullopt, std::nullopt},
      {"splash page", "token=" + kToken + "&device=1", std::nullopt, "ombrix-local://localhost/index.html"},
      {"local pages in their .localhost form", "token=" + kToken + "&device=1", std::nullopt,
       "http://ombrix-local.localhost/index.html"},
      {"another site", "token=" + kToken + "&device=1", std::nullopt, "https://example.com/"},
      {"service host over http", "token=" + kToken + "&device=1", std::nullopt, "http://ombrix.app/account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowContext context(parsed_url("https://ombrix.app/"));
    // Skipped for the case without a page, so the context stays as it was built.
    if (c.current_page) context.set_current_page(parsed_url(*c.current_page));
    const auto outcome =
        accept_pairing(parsed_url("https://ombrix.app/desktop/agents/pair?" + c.query), context);
    if (c.expected) {
      // The streamed message is evaluated only when the assertion fails, so std::get does not
      // throw for an accepted pairing.
      ASSERT_TRUE(std::holds_alternative<worker::Pairing>(outcome)) << std::get<product::Diagnostic>(outcome).message;
      EXPECT_EQ(std::get<worker::Pairing>(outcome), *c.expected);
    } else {
      ASSERT_TRUE(std::holds_alternative<product::Diagnostic>(outcome));
      // The text is the same whether the page, the token or the device was at fault.
      EXPECT_EQ(std::get<product::Diagnostic>(outcome).message,
                "ignored a pairing that did not come from an ombrix page");
    }
  }
}

// Here the URL has no question mark at all, unlike the empty query in the table above.
TEST(AcceptPairing, RefusesAPairingUrlWithoutAQuery) {
  WindowContext context(parsed_url("https://ombrix.app/"));
  context.set_current_page(parsed_url("https://ombrix.app/account"));
  EXPECT_TRUE(std::holds_alternative<product::Diagnostic>(
      accept_pairing(parsed_url("https://ombrix.app/desktop/agents/pair"), context)));
}

}  // namespace
}  // namespace ombrix::window
