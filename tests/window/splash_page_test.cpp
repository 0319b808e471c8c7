// The splash page as served: web/index.html with every gap filled by a text
// the script or the reader meets, each escaped.

#include "window/splash_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ombrix::window {
namespace {

std::string index_html() {
  std::ifstream in(OMBRIX_SOURCE_DIR "/web/index.html");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SplashPage, EveryGapOfTheServedPageIsFilledWithAnEscapedText) {
  const std::string html = index_html();
  ASSERT_NE(html.find("{not_answering}"), std::string::npos) << "the page has gaps to fill";
  const std::string page = splash_page(html);
  EXPECT_EQ(page.find('{'), std::string::npos) << "a gap the program does not fill:\n" << page;
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos) << page;
  EXPECT_NE(page.find(">Connecting…</p>"), std::string::npos) << page;
  EXPECT_NE(page.find(" data-not-answering=\"ombrix isn&#39;t answering right now."), std::string::npos) << page;
  EXPECT_NE(page.find(" data-offline=\"You&#39;re offline."), std::string::npos) << page;
  EXPECT_NE(page.find(">Try again</button>"), std::string::npos) << page;
}

}  // namespace
}  // namespace ombrix::window
