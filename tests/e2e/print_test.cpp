// Printing: Ctrl+P and the page's own print() open the toolkit's print dialog
// for the page.

#include <gtest/gtest.h>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

TEST(Print, CtrlPAndThePagesPrintOpenThePrintDialog) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/print");
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  // The lookup succeeds only while the tree holds a dialog named Print, so its status alone tells
  // whether one is open.
  const auto dialog_open = [&] { return harness.a11y(program, {"states", "dialog:Print"}).status == 0; };
  const auto cancel = [&] {
    return harness.a11y(program, {"do", "click", "dialog:Print", "push button:Cancel"}).status == 0;
  };

  harness.press(*window, "ctrl+p");
  ASSERT_TRUE(eventually(dialog_open)) << harness.a11y(program, {"tree"}).out;
  ASSERT_TRUE(cancel());
  // The first dialog must be gone before p is pressed, or the next wait would be met by the old
  // one.
  ASSERT_TRUE(eventually([&] { return !dialog_open(); }));

  harness.press(*window, "p");
  ASSERT_TRUE(eventually(dialog_open)) << "the page's print()";
  // Tested while the dialog is still open; the report may come only after Cancel lets the page's
  // script go on.
  EXPECT_TRUE(harness.reports("printed").empty()) << "print() waits for the dialog";
  ASSERT_TRUE(cancel());
  EXPECT_TRUE(harness.wait_reports("printed", 1));
}

// Another site's print() opens the dialog only from a key or a click: the
// five it asks for as it loads open none, and a press of p opens one.
TEST(Print, AnotherSitesPrintOpensTheDialogOnlyFromAUserGesture) {
  GuiHarness harness;
  harness.service().app().redirect_app("http://localhost:" + std::to_string(harness.service().port()) +
                                       "/test/print?on-load=5");
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  const auto dialog_open = [&] { return harness.a11y(program, {"states", "dialog:Print"}).status == 0; };
  ASSERT_TRUE(harness.wait_reports("printed-on-load", 1)) << "no dialog held the page\n" << program.stderr_text();
  EXPECT_FALSE(dialog_open());

  harness.press(*window, "p");
  ASSERT_TRUE(eventually(dialog_open)) << "a key press is the person asking";
  ASSERT_EQ(harness.a11y(program, {"do", "click", "dialog:Print", "push button:Cancel"}).status, 0);
  EXPECT_TRUE(harness.wait_reports("printed", 1));
}

}  // namespace
}  // namespace e2e
