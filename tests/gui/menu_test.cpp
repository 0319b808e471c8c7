// Accelerators written the cross-platform way, in GTK's syntax.

#include "gui/menu.h"

#include <gtest/gtest.h>

namespace ombrix::gui {
namespace {

// The key comes after the last separating plus: a single letter turns lower case, F5 stays as it
// is, and "Ctrl++" names the plus key itself. An unknown modifier, a missing key or empty text
// gives nullopt.
TEST(ParseAccelerator, ReadsModifiersAndTheKey) {
  struct Case {
    const char* text;
    std::optional<std::string> gtk;
  };
  const Case cases[] = {
      {"CmdOrCtrl+R", "<Control>r"},
      {"Ctrl+Q", "<Control>q"},
      {"Shift+Alt+F5", "<Shift><Alt>F5"},
      {"Super+Space", "<Super>Space"},
      {"Ctrl++", "<Control>plus"},
      {"F11", "F11"},
      {"Hyper+R", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_accelerator(c.text);
    EXPECT_EQ(parsed ? std::optional(parsed->gtk_name) : std::nullopt, c.gtk);
  }
}

}  // namespace
}  // namespace ombrix::gui
