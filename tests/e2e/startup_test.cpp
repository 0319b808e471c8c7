// Start-up: a refused OMBRIX_URL ends the program before anything else.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace e2e
