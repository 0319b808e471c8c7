/*
 * Checks two pure decisions behind the page's context menu: which entries stay, given the
 * developer tools flag, and which setting value turns that flag on.
 */
#include "window/context_menu.h"

#include <gtest/gtest.h>

namespace ombrix::window {
namespace {

TEST(ContextMenu, DropsNewWindowsAndWebKitsCopyLinkAndKeepsTheInspectorForDevelopersOnly) {
  struct Case {
    ContextEntry entry;
    bool devtools;
    bool kept;
  };
  const Case cases[] = {
      {ContextEntry::open_in_new_window, false, false}, {ContextEntry::open_in_new_window, true, false},
      {ContextEntry::copy_link_location, false, false}, {ContextEntry::inspect_element, false, false},
      {ContextEntry::inspect_element, true, true},      {ContextEntry::other, false, true},
  };
  for (const Case& c : cases) {
    // Doubling the entry and adding the flag gives each pair its own number, so a failure names
    // its row.
    SCOPED_TRACE(static_cast<int>(c.entry) * 2 + c.devtools);
    EXPECT_EQ(keeps_context_entry(c.entry, c.devtools), c.kept);
  }
}

TEST(ContextMenu, OnlyOmbrixDevtoolsOneAsksForTheInspector) {
  EXPECT_TRUE(devtools_wanted("1"));
  // The match is exact: an unset value, an empty one and a trailing space all count as no.
  for (auto value : {std::optional<std::string_view>(), std::optional<std::string_view>(""),
                     std::optional<std::string_view>("0"), std::optional<std::string_view>("true"),
                     std::optional<std::string_view>("1 ")}) {
    EXPECT_FALSE(devtools_wanted(value)) << value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace ombrix::window
