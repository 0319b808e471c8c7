// The main window's navigation policy and new-window handler, driven by service
// pages that ask the window to go somewhere; what reaches the user's
// applications is read from the recording xdg-open stand-in.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include "app_area.h"
#include "harness.h"
#include "service_pages.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kToken = "omdev_abcdefghijklmnopqrstuvwxyz012345";
// Ends with the line break, so finding it shows that the whole line has been written.
const std::string kRefusedPairing = "ombrix: ignored a pairing that did not come from an ombrix page\n";

// The same service on another origin: the host name instead of the address.
std::string other_site(GuiHarness& harness) { return "http://localhost:" + std::to_string(harness.service().port()); }

// Counts occurrences that do not overlap, moving on by the length of `part` after each find.
// `part` must not be empty, or the search would stay where it is for ever.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Puts one call on each line for the failure messages.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// A file that cannot be opened gives an empty string, so a comparison with expected content fails
// rather than throws.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Navigation, ServicePagesReachTheDesktopThroughReservedPathsAndLinks) {
  GuiHarness harness;
  const std::string origin = harness.service().origin();
  // Ten requests, of which five must reach xdg-open: the connect start, the mail and telephone
  // links and the two sign-in starts. The agent detection, the file, data and ombrix addresses and
  // the sign-in return must open nothing there.
  harness.service().app().redirect_app(page_for("go", {
      origin + "/desktop/agents/detect?again=1#now",
      origin + "/api/connect/start?plan=team&seat=2",
      "mailto:help@example.com?subject=Hi%20there",
      "tel:+15551234",
      "file:///etc/hostname",
      "data:text/html,<p>data</p>",
      "ombrix://open?to=/app",
      origin + "/desktop/signin#code=abcdefghijklmnop&verifier=x",
      origin + "/desktop/authorize",
      // WebKit does not ask again for a request identical to the one it just
      // asked for, so the second one differs in its query (which the policy
      // does not look at).
      origin + "/desktop/authorize?again=1",
  }));
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("stayed", 1)) << program.stderr_text();

  EXPECT_EQ(harness.reports("load").size(), 1u) << "no navigation took the page away";
  // The opener is a process of its own and may record its call after the page has reported, hence
  // the wait for five. The exact count that follows then catches a sixth.
  ASSERT_TRUE(eventually([&] { return harness.tool_calls("xdg-open").size() >= 5; }))
      << joined(harness.tool_calls("xdg-open")) << program.stderr_text();
  const auto opened = harness.tool_calls("xdg-open");
  ASSERT_EQ(opened.size(), 5u);
  EXPECT_EQ(opened[0], origin + "/api/connect/start?plan=team&seat=2");
  EXPECT_EQ(opened[1], "mailto:help@example.com?subject=Hi%20there");
  EXPECT_EQ(opened[2], "tel:+15551234");
  // Each sign-in start opens the browser with a fresh challenge and nothing else.
  const std::regex authorize(std::regex_replace(origin, std::regex(R"([.])"), R"(\.)") +
                             R"(/desktop/authorize\?challenge=[A-Za-z0-9_-]{43})");
  // regex_match has to cover the whole string, so the again=1 of the second request must not be
  // passed on to the browser. The dots of the origin are escaped in the pattern so that they match
  // only dots.
  EXPECT_TRUE(std::regex_match(opened[3], authorize)) << opened[3];
  EXPECT_TRUE(std::regex_match(opened[4], authorize)) << opened[4];
  // Two starts with the same challenge would each fit the pattern, so their difference is checked
  // separately.
  EXPECT_NE(opened[3], opened[4]);
  EXPECT_EQ(program.stderr_text().find("ombrix:"), std::string::npos) << program.stderr_text();
  // The service itself is asked as well: a page that stayed put does not prove that no request
  // went out.
  EXPECT_TRUE(harness.service().requests_to("/desktop/authorize").empty()) << "reserved paths never load";
  EXPECT_TRUE(harness.service().requests_to("/api/connect/start").empty());
}

TEST(Navigation, AnotherSiteLoadsInTheWindowEvenOnAReservedPath) {
  GuiHarness harness;
  // The path is one that is reserved on the service's own origin. Only the host name differs, and
  // the same service answers on it, so the page really loads and can report its address.
  const std::string elsewhere = other_site(harness) + "/desktop/signin";
  harness.service().app().redirect_app(page_for("go", {elsewhere}));
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("signin", 1)) << program.stderr_text();
  EXPECT_EQ(harness.reports("signin").front()["href"], elsewhere);
  EXPECT_TRUE(harness.tool_calls("xdg-open").empty());
}

TEST(Navigation, PairingIsKeptOnlyWhenAServicePageAsksForIt) {
  struct Case {
    const char* name;
    // Where /app sends the window: a page that asks for the pairing.
    std::function<std::string(GuiHarness&, const std::string& pairing)> app_goes_to;
    // Whether the pairing must end up in the store; if not, the refusal must be the program's only
    // message.
    bool kept;
  };
  const Case cases[] = {
      {"a service page pairs",
       [](GuiHarness&, const std::string& pairing) { return page_for("go", {pairing}); }, true},
      {"refused while the splash page shows (a redirect of its hand-over)",
       [](GuiHarness& h, const std::string& pairing) { return pairing.substr(h.service().origin().size()); },
       false},
      {"refused from another site",
       [](GuiHarness& h, const std::string& pairing) { return other_site(h) + page_for("go", {pairing}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiHarness harness;
    const std::string pairing = harness.service().origin() + "/desktop/agents/pair?token=" + kToken + "&device=042";
    // Set before the launch, so that the first request for /app already gets it. In the second
    // case the origin is cut off the address, leaving /desktop/agents/pair?token=…, so /app
    // redirects straight to the pairing and no service page has asked for it.
    harness.service().app().redirect_app(c.app_goes_to(harness, pairing));
    Child program = harness.launch();
    const fs::path store = harness.data_dir() / "agents.json";
    if (c.kept) {
      ASSERT_TRUE(eventually([&] { return fs::exists(store); })) << program.stderr_text();
      // The file is compared as a whole, so nothing else may be stored in it. The device stays the
      // string "042" with its leading zero, and the origin tells which service the token belongs
      // to.
      EXPECT_EQ(read_text(store),
                R"({"device":"042","origin":")" + harness.service().origin() + R"(","token":")" + kToken + R"("})");
      struct stat status {};
      ASSERT_EQ(::stat(store.c_str(), &status), 0);
      // The mask drops the file type bits from st_mode. What remains must be read and write for
      // the owner alone, since the file holds the token.
      EXPECT_EQ(status.st_mode & 0777, 0600u);
      EXPECT_EQ(program.stderr_text().find("ombrix:"), std::string::npos) << program.stderr_text();
    } else {
      // Waits for the refusal before looking for the store: a missing file proves something only
      // once the program has decided.
      ASSERT_TRUE(eventually([&] { return program.stderr_text().find(kRefusedPairing) != std::string::npos; }))
          << program.stderr_text();
      EXPECT_EQ(count(program.stderr_text(), "ombrix:"), 1u) << program.stderr_text();
      EXPECT_FALSE(fs::exists(store));
    }
  }
}

TEST(Navigation, AnOpenerThatFailsLeavesOneLineAndTheWindowOnItsPage) {
  GuiHarness harness;
  const fs::path failing = harness.home() / "failing-bin";
  fs::create_directories(failing);
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // before the program runs it. Its status 3 is the number expected in the message below.
  std::ofstream(failing / "xdg-open") << "#!/bin/sh\nexit 3\n";
  fs::permissions(failing / "xdg-open", fs::perms::owner_all);
  harness.service().app().redirect_app(page_for("go", {"mailto:help@example.com"}));
  Child program = harness.launch({}, {{"PATH", failing.string() + ":/usr/bin:/bin"}});
  ASSERT_TRUE(harness.wait_reports("stayed", 1)) << program.stderr_text();
  // The page can report that it stayed before the opener has exited, so the message needs a wait
  // of its own.
  ASSERT_TRUE(eventually([&] { return program.stderr_text().find("ombrix:") != std::string::npos; }));
  // One copy of the text serves both checks, so they judge the same output.
  const std::string said = program.stderr_text();
  EXPECT_NE(said.find("ombrix: could not open mailto:help@example.com: xdg-open exited with status 3\n"),
            std::string::npos) << said;
  EXPECT_EQ(count(said, "ombrix:"), 1u) << said;
}

TEST(NewWindow, WebAndMailLinksGoOutsideAndNoSecondWindowOpens) {
  GuiHarness harness;
  const std::string origin = harness.service().origin();
  struct Request {
    const char* key;  // "b": a link with target _blank; "o": window.open
    std::string to;
    std::optional<std::string> opened;  // what reaches xdg-open
  };
  // Dropped requests come before opened ones, so that anything they opened by
  // mistake would show up in the list before the later calls.
  const std::vector<Request> requests = {
      {"b", "https://example.com/docs?a=1", "https://example.com/docs?a=1"},
      {"o", "tel:+15551234", std::nullopt},
      {"o", "about:blank", std::nullopt},
      {"b", origin + "/app/projects/7", origin + "/app/projects/7"},
      {"o", "mailto:team@example.com", "mailto:team@example.com"},
      {"o", "https://example.org/", "https://example.org/"},
  };
  std::vector<std::string> targets;
  // The page gets the addresses in the order of the table, so the key pressed in round i has to
  // belong to address i.
  for (const auto& r : requests) targets.push_back(r.to);
  harness.service().app().redirect_app(page_for("new-window", targets));
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  std::vector<std::string> expected;
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].to);
    harness.press(*window, requests[i].key);
    // One more report is due after each key, also for a request that opens nothing, so a dropped
    // request is known to have been handled.
    ASSERT_TRUE(harness.wait_reports("opened", i + 1)) << program.stderr_text();
    // For a dropped request `expected` does not grow and the wait below ends at once. A call made
    // by mistake is caught by the comparison after the loop, where four of the six addresses must
    // stand in order.
    if (requests[i].opened) expected.push_back(*requests[i].opened);
    // Each request is handled before the next key, so the order is the page's.
    EXPECT_TRUE(eventually([&] { return harness.tool_calls("xdg-open").size() >= expected.size(); }));
  }
  EXPECT_EQ(harness.tool_calls("xdg-open"), expected);
  EXPECT_EQ(harness.visible_windows(program), 1u) << "only the main window";
  EXPECT_EQ(harness.reports("load").size(), 1u) << "the window stayed on its page";
}

}  // namespace
}  // namespace e2e
