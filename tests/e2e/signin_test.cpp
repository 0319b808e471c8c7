// The browser sign-in end to end: a service page starts it, the browser gets
// the challenge, and the code comes back through a later launch with the auth
// link, which the running window takes to the service's sign-in page.

#include <gtest/gtest.h>
#include <glib.h>
#include <httplib.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "app_area.h"
#include "desktop_area.h"
#include "harness.h"

namespace e2e {
namespace {

// base64url without padding of SHA-256 over `text`, computed apart from the
// program's own code.
std::string s256(const std::string& text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string encoded(base64);
  g_free(base64);
  std::replace(encoded.begin(), encoded.end(), '+', '-');
  std::replace(encoded.begin(), encoded.end(), '/', '_');
  encoded.erase(encoded.find_last_not_of('=') + 1);
  return encoded;
}

TEST(Signin, CodeFromALaterLaunchReachesTheSigninPageWithTheVerifierOnceThenTheErrorPage) {
  GuiHarness harness;
  const std::string origin = harness.service().origin();
  // The web app asks for a sign-in as soon as it shows.
  harness.service().app().redirect_app("/test/desktop/go?to=%2Fdesktop%2Fauthorize");
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("stayed", 1)) << program.stderr_text();

  // The browser is handed the authorize page with the challenge alone.
  ASSERT_TRUE(eventually([&] { return !harness.tool_calls("xdg-open").empty(); })) << program.stderr_text();
  const std::string authorize = harness.tool_calls("xdg-open").front();
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(authorize, parts, std::regex(R"((.*)/desktop/authorize\?challenge=([A-Za-z0-9_-]{43}))")))
      << authorize;
  ASSERT_EQ(parts[1], origin);
  const std::string challenge = parts[2];

  // The user's browser opens that page, and the service offers it an auth link.
  httplib::Client browser("127.0.0.1", harness.service().port());
  auto page = browser.Get(authorize.substr(origin.size()));
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  ASSERT_EQ(page->status, 200) << page->body;
  const auto code = harness.service().desktop().code_for(challenge);
  ASSERT_TRUE(code);
  const std::string link = "ombrix://auth?code=" + *code;

  Child handing_over = harness.launch({link});
  EXPECT_EQ(handing_over.wait_exit(kPatience), 0) << handing_over.stderr_text();
  ASSERT_TRUE(harness.wait_reports("signin", 1)) << program.stderr_text();
  const auto signin = harness.reports("signin").front();
  const std::string verifier = signin.value("verifier", "");
  EXPECT_EQ(signin["code"], *code);
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(s256(verifier), challenge) << "the verifier is the one the challenge was made from";
  EXPECT_EQ(signin["href"], origin + "/desktop/signin#code=" + *code + "&verifier=" + verifier);

  // The sign-in is used up: the same link again finds nothing pending.
  Child again = harness.launch({link});
  EXPECT_EQ(again.wait_exit(kPatience), 0) << again.stderr_text();
  EXPECT_TRUE(eventually([&] {
    const auto loads = harness.reports("load");
    return std::any_of(loads.begin(), loads.end(),
                       [&](const auto& load) { return load["href"] == origin + "/signin?error=1"; });
  })) << program.stderr_text();
  EXPECT_EQ(harness.reports("signin").size(), 1u);
}

// The web app keeps its sign-in in cookies: they outlive the program, even
// one that was killed, and only this user can open the folders where they
// and the pages' storage and cache are kept.
TEST(Signin, TheServicesCookiesOutliveTheProgramAndOnlyThisUserCanReadThem) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/cookie");
  // As an earlier version left it: open to others.
  const std::filesystem::path data = harness.home() / ".local/share/ombrix-desktop";
  std::filesystem::create_directories(data);
  std::filesystem::permissions(data, std::filesystem::perms(0755));
  {
    Child program = harness.launch();
    ASSERT_TRUE(harness.wait_reports("kept", 1)) << program.stderr_text();
    EXPECT_EQ(harness.reports("cookie").front()["cookie"], "");
    const auto reports = harness.service().requests_to("/test/report");
    const auto kept = std::find_if(reports.begin(), reports.end(), [](const auto& request) {
      return request.body.find("\"kind\":\"kept\"") != std::string::npos;
    });
    ASSERT_NE(kept, reports.end());
    EXPECT_EQ(kept->header("Cookie"), "signed-in=yes") << "the service saw the cookie before the program ended";
  }  // killed

  harness.service().clear_requests();
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("cookie", 1)) << program.stderr_text();
  EXPECT_EQ(harness.reports("cookie").front()["cookie"], "signed-in=yes");

  for (const auto& folder : {data, harness.home() / ".cache/ombrix-desktop"}) {
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
}

}  // namespace
}  // namespace e2e
