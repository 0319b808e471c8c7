/*
 * Fetches the desktop sign-in and scenario pages from a running service and looks at the returned
 * HTML. The code the service holds for a challenge is compared with the link on the page.
 */
#include "desktop_area.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "dev_service.h"

namespace devservice {
namespace {

// 43 characters of the base64url alphabet, the length the service accepts.
const std::string kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

class DesktopAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.start()); }

  // The result is false when no answer arrived, so callers assert it before they read it.
  httplib::Result get(const std::string& path) const {
    httplib::Client client("127.0.0.1", service_.port());
    return client.Get(path.c_str());
  }

  DevService service_;
};

TEST_F(DesktopAreaTest, AuthorizeOffersAFreshCodeForAWellFormedChallengeOnly) {
  auto first = get("/desktop/authorize?challenge=" + kChallenge);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  const auto code = service_.desktop().code_for(kChallenge);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 32u);
  EXPECT_NE(first->body.find("href=\"ombrix://auth?code=" + *code + "\""), std::string::npos) << first->body;

  ASSERT_TRUE(get("/desktop/authorize?challenge=" + kChallenge));
  // The second visit replaces the code kept for the same challenge.
  EXPECT_NE(service_.desktop().code_for(kChallenge), code) << "each visit offers a new code";

  struct Case {
    const char* name;
    std::string query;
  };
  // The last case drops one character and adds an encoded "+", so its length is again 43 and only
  // the alphabet can be the reason for refusal.
  const Case refused[] = {
      {"no challenge", ""},
      {"42 characters", "?challenge=" + kChallenge.substr(1)},
      {"outside the base64url alphabet", "?challenge=" + kChallenge.substr(1) + "%2B"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    auto answer = get("/desktop/authorize" + c.query);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body.find("ombrix://"), std::string::npos);
  }
}

TEST_F(DesktopAreaTest, ScenarioTargetsStayInsideTheirScript) {
  auto page = get("/test/desktop/go?to=%3C%2Fscript%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // Writing "</" as "<\/" keeps the HTML parser from ending the script early, while JavaScript
  // still reads the same string.
  EXPECT_NE(page->body.find(R"(["<\/script><script>alert(1)<\/script>"])"), std::string::npos) << page->body;
}

}  // namespace
}  // namespace devservice
