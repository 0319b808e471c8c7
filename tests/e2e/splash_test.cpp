// The splash page and the injected desktop object, seen through the pages of
// the development service.

#include <gtest/gtest.h>

#include <fstream>

#include "app_area.h"
#include "harness.h"
#include "product/identity.h"

namespace e2e {
namespace {

// Builds the exact text expected for the desktop object. The comparison is of text, so key order
// and spacing count. The device goes in as raw JSON: the caller passes null, or a string with its
// own quotes, as "4242" with the quotes included.
std::string expected_object(const GuiHarness& harness, const char* device) {
  return std::string(R"({"agentDevice":)") + device + R"(,"agents":true,"origin":")" +
         const_cast<GuiHarness&>(harness).service().origin() + R"(","platform":"linux","version":")" +
         std::string(ombrix::product::kVersion) + R"("})";
}

TEST(Splash, HandsOverToAppByReplacementWithAFrozenDesktopObject) {
  GuiHarness harness;
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  const auto load = harness.reports("load").front();

  EXPECT_EQ(load["href"], harness.service().origin() + "/app");
  EXPECT_EQ(load["historyLength"], 1) << "the splash page leaves no history entry";
  EXPECT_EQ(load["desktop"], expected_object(harness, "null"));
  EXPECT_EQ(load["desktopAfterAssignments"], load["desktop"]) << "assignments leave the object unchanged";
  EXPECT_EQ(load["frozen"], true);
  EXPECT_EQ(load["writable"], false);
  EXPECT_EQ(load["enumerable"], false);
  EXPECT_EQ(load["configurable"], false);

  const auto health = harness.service().requests_to("/api/health");
  // Stops the test here if the count is wrong, since the next line reads the first request by
  // index.
  ASSERT_EQ(health.size(), 1u);
  // Under the Fetch standard the cache mode no-store puts no-cache in this header, while the mode
  // no-cache sends max-age=0; the header does not carry the mode's own name.
  EXPECT_EQ(health[0].header("cache-control"), "no-cache") << "fetched with cache mode no-store";
}

TEST(Splash, AnErrorStatusFromHealthStillCountsAsAnswering) {
  for (int status : {503, 404}) {
    SCOPED_TRACE(status);
    // A new harness for each status, so a load report from the 503 round cannot satisfy the wait
    // of the 404 round.
    GuiHarness harness;
    harness.service().app().set_health_status(status);
    Child program = harness.launch();
    ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
    EXPECT_EQ(harness.reports("load").front()["href"], harness.service().origin() + "/app");
  }
}

TEST(Splash, InjectsThePairedDeviceAtStart) {
  GuiHarness harness;
  // The directory must exist before the stream opens the file, because ofstream creates no
  // directories and would fail without a word. Both steps come before the launch, as the pairing
  // is to be found at start.
  std::filesystem::create_directories(harness.data_dir());
  std::ofstream(harness.data_dir() / "agents.json")
      << R"({"device":"4242","token":"omdev_abcdefghijklmnopqrstuvwxyz"})";
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  EXPECT_EQ(harness.reports("load").front()["desktop"], expected_object(harness, R"("4242")"));
}

TEST(Splash, AbandonsAHangingHealthCheckAndTriesAgainFromTheRetryButton) {
  GuiHarness harness;
  auto& app = harness.service().app();
  // Set before the launch, so that the very first health request already hangs.
  app.hold_health(true);
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(eventually([&] { return app.health_requests_received() == 1; }));
  // Taken once the request has been seen, a little after the attempt began. The check below
  // therefore asks for 9 seconds and not the full 10.
  const auto first = std::chrono::steady_clock::now();

  // The button appears once the attempt has failed; it is then the page's
  // only focusable element, so Tab reaches it and Return presses it.
  ASSERT_TRUE(eventually([&] { return harness.a11y(program, {"states", "push button:Try again"}).status == 0; }))
      << harness.a11y(program, {"tree"}).out;
  ASSERT_TRUE(eventually([&] {
    harness.press(*window, "Tab Return");
    return app.health_requests_received() == 2;
  }));
  EXPECT_GE(std::chrono::steady_clock::now() - first, 9s) << "the first attempt runs its full 10 seconds";
  EXPECT_TRUE(harness.reports("load").empty()) << "no hand-over while the service does not answer";

  // The second attempt was held as well, which is why no load was reported until now; with the
  // hold lifted the hand-over has to follow.
  app.hold_health(false);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  EXPECT_EQ(harness.reports("load").front()["href"], harness.service().origin() + "/app");
}

}  // namespace
}  // namespace e2e
