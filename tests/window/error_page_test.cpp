/*
 * Checks the HTML that error_page builds from a style sheet, a message and a flag for a missing
 * network, by searching the returned text for fragments. The first test covers escaping and the
 * inline style, the second the sentence added when the flag is set.
 */
#include "window/error_page.h"

#include <gtest/gtest.h>

namespace ombrix::window {
namespace {

TEST(ErrorPage, TheTextsAreEscapedAndTheStyleIsInline) {
  const std::string page = error_page("body { color: red; }", "Could not <b>connect</b> & \"fail\"", false);
  EXPECT_NE(page.find("<style>body { color: red; }</style>"), std::string::npos) << page;
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos) << page;
  EXPECT_NE(page.find("This page couldn&#39;t be loaded: Could not &lt;b&gt;connect&lt;/b&gt; &amp; &quot;fail&quot;"),
            std::string::npos)
      << page;
  // Finding the escaped form above does not rule out that the raw message was written somewhere
  // else too.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find(">Try again</button>"), std::string::npos);
  EXPECT_EQ(page.find("no network"), std::string::npos) << "the network is there: nothing is promised";
}

TEST(ErrorPage, WithoutANetworkSaysThePageLoadsAgainByItself) {
  const std::string page = error_page("", "Could not connect", true);
  EXPECT_NE(page.find("Could not connect<br>There is no network. The page loads again by itself once the network is "
                      "back.</p><button"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace ombrix::window
