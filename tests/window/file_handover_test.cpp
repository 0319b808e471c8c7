/*
 * Checks which page addresses handover_origin turns into an origin for a given service address.
 */
#include "window/file_handover.h"

#include <gtest/gtest.h>

#include "support/parsed_url.h"

namespace ombrix::window {
namespace {

TEST(FileHandoverOrigin, OnlyTheServicesPagesAreHandedFiles) {
  const url::Url service = testing::parsed_url("https://ombrix.app/");
  struct Case {
    const char* page;
    std::optional<std::string> origin;
  };
  // Only the first row matches in scheme, host and port, and its path and query are dropped from
  // the result. The second has a host that merely begins with the service's; the fourth differs in
  // the port alone.
  const Case cases[] = {
      {"https://ombrix.app/app/chat?x=1", "https://ombrix.app"},
      {"https://ombrix.app.example/app", std::nullopt},
      {"http://ombrix.app/app", std::nullopt},
      {"https://ombrix.app:8443/app", std::nullopt},
      {"ombrix-local://localhost/index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(handover_origin(c.page, service), c.origin);
  }
}

}  // namespace
}  // namespace ombrix::window
