// Start-up: a refused OMBRIX_URL ends the program before anything else; the
// start-up trace names its points in the order the program reaches them.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

TEST(Startup, RefusedOriginExitsWithStatusTwoBeforeTouchingDisplayOrFiles) {
  GuiHarness harness;
  struct Case {
    const char* name;
    const char* value;
    const char* line;
  };
  const Case cases[] = {
      {"another scheme", "ftp://example.com", "ombrix: OMBRIX_URL must be https (or http on localhost)\n"},
      {"http on a host that is not local", "http://example.com",
       "ombrix: OMBRIX_URL must be https (or http on localhost)\n"},
      {"not a URL", "not a url", "ombrix: OMBRIX_URL is not a URL: relative URL without a base\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No display and no bus: the refusal must not need either.
    Child program = harness.launch({}, {{"OMBRIX_URL", c.value}, {"DISPLAY", std::nullopt},
                                        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    EXPECT_EQ(program.wait_exit(kPatience), 2);
    EXPECT_EQ(program.stderr_text(), c.line);
    EXPECT_FALSE(std::filesystem::exists(harness.config_dir()));
    EXPECT_FALSE(std::filesystem::exists(harness.data_dir()));
  }
  EXPECT_TRUE(harness.service().requests().empty());
}

struct Point {
  std::string name;
  double at = 0;  // ms on the monotonic clock
};

std::vector<Point> startup_points(const std::string& text) {
  static const std::regex line(R"(^ombrix-DEBUG: [0-9:.]+: start-up: (.*) at ([0-9]+\.[0-9]{3}) ms$)");
  std::vector<Point> points;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) points.push_back({m[1], std::stod(m[2])});
  }
  return points;
}

TEST(Startup, TraceTimesEachPointAndTheWindowComesBeforeTheHostAndItsWorker) {
  GuiHarness harness;
  Child program = harness.launch({}, {{"G_MESSAGES_DEBUG", "ombrix"}});
  ASSERT_TRUE(eventually([&] { return program.stderr_text().find("start-up: worker started") != std::string::npos; }))
      << program.stderr_text();
  const std::vector<Point> points = startup_points(program.stderr_text());
  const auto index = [&](const std::string& name) {
    auto it = std::find_if(points.begin(), points.end(), [&](const Point& p) { return p.name == name; });
    return it == points.end() ? -1 : static_cast<int>(it - points.begin());
  };
  // The launcher, the window program it became, the window, the page, the host.
  for (const char* name :
       {"launcher started", "window program executed", "translations started", "application assembled",
        "toolkit started", "single instance claimed", "loop running", "web context made", "view created",
        "menu built", "geometry applied", "first page loading", "window shown", "settings read",
        "agent host registered", "pairing read", "local page requested: /index.html", "health requested",
        "health answered", "web app requested", "first paint", "web app loaded", "worker started"}) {
    EXPECT_GE(index(name), 0) << "no trace of " << name << "\n" << program.stderr_text();
  }
  // One clock for both programs: each line is no earlier than the one before.
  for (size_t i = 1; i < points.size(); ++i) {
    EXPECT_LE(points[i - 1].at, points[i].at) << points[i - 1].name << " then " << points[i].name;
  }
  // The splash page is asked for before the host goes on the bus, and the
  // worker waits for the web app.
  EXPECT_LT(index("first page loading"), index("agent host registered"));
  EXPECT_LT(index("geometry applied"), index("window shown"));
  EXPECT_LT(index("health requested"), index("health answered"));
  EXPECT_LT(index("web app loaded"), index("worker started"));
}

}  // namespace
}  // namespace e2e
