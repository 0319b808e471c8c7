// fill() closes the named gaps of a translated sentence, wherever the
// translation moved them.

#include "platform/translation.h"

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

// A gap whose name has no value and a brace that never closes are copied as they stand.
TEST(Fill, ClosesNamedGapsInAnyOrderAndKeepsUnknownOnes) {
  struct Case {
    std::string_view pattern;
    std::string expected;
  };
  for (const Case& c : {
           Case{"{tool} is signed out", "claude is signed out"},
           Case{"Abgemeldet: {tool} ({seconds} s)", "Abgemeldet: claude (42 s)"},
           Case{"{seconds}{tool}", "42claude"},
           Case{"no gaps", "no gaps"},
           Case{"{unknown} stays", "{unknown} stays"},
           Case{"an open { brace", "an open { brace"},
           Case{"", ""},
       }) {
    SCOPED_TRACE(c.pattern);
    // Both values are passed with every pattern, so the patterns that use one or none show that
    // spare values do no harm.
    EXPECT_EQ(fill(c.pattern, {{"tool", "claude"}, {"seconds", "42"}}), c.expected);
  }
  // The value looks like its own gap, so searching the result again would find it once more.
  EXPECT_EQ(fill("{tool}", {{"tool", "{tool}"}}), "{tool}") << "a value is not filled again";
}

}  // namespace
}  // namespace ombrix::platform
