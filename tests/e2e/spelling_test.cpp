// Spelling: text fields are checked in the languages of the user's locale
// that have a dictionary installed (scripts/setup installs en_US), with
// suggestions in the context menu; without a dictionary checking stays off
// and nothing is printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

TEST(Spelling, SuggestionsWhereTheLocalesLanguageHasADictionaryAndNothingPrintedWhereNot) {
  struct Case {
    const char* name;
    const char* languages;  // LANGUAGE: the user's languages, first preferred
    const char* trace;
    bool suggested;
  };
  const Case cases[] = {
      {"English", "en_US", "spelling: checked in en_US\n", true},
      {"a language without a dictionary", "tlh_XX", "spelling: not checked", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiHarness harness;
    harness.service().app().redirect_app("/test/spell");
    Child program = harness.launch({}, {{"LANGUAGE", c.languages}, {"G_MESSAGES_DEBUG", "ombrix"}});
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(harness.wait_reports("ready", 1)) << program.stderr_text();
    // Checking starts once the page has loaded.
    ASSERT_TRUE(eventually([&] { return program.stderr_text().find(c.trace) != std::string::npos; }))
        << program.stderr_text();

    const auto entries = harness.open_context_menu(program, *window);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Please"), c.suggested ? 1 : 0) << entries.front();

    std::istringstream lines(program.stderr_text());
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.starts_with("ombrix-DEBUG: ")) << "printed: " << line;
    }
  }
}

}  // namespace
}  // namespace e2e
