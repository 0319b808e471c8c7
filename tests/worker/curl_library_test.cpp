// Loading libcurl on first use: what a missing or wrong library gives, and
// that racing first users all get the one loaded table.

#include "worker/curl_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ombrix::worker {
namespace {

using ::testing::HasSubstr;

TEST(CurlLibrary, ALibraryThatCannotServeIsAReasonNotATable) {
  const struct {
    const char* soname;
    const char* reason;
  } cases[] = {
      {"libombrix-no-such-library.so.4", "could not load libombrix-no-such-library.so.4"},
      // Loaded already by this test program (its service compresses), and no curl.
      {"libz.so.1", "libz.so.1 has no curl_global_init"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soname);
    CurlLoad load = load_curl(c.soname);
    EXPECT_FALSE(load.functions.has_value());
    EXPECT_THAT(load.error, HasSubstr(c.reason));
  }
}

TEST(CurlLibrary, FirstUsersOnManyThreadsShareOneLoadedTable) {
  constexpr int kThreads = 8;
  std::vector<const CurlFunctions*> seen(kThreads, nullptr);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&seen, i] { seen[i] = curl_library(); });
  }
  ASSERT_NE(seen[0], nullptr);
  for (const CurlFunctions* table : seen) EXPECT_EQ(table, seen[0]);

  // The table works: a handle, an option on it, and its end.
  const CurlFunctions& curl = *seen[0];
  CURL* easy = curl.easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_EQ(curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
  EXPECT_STREQ(curl.easy_strerror(CURLE_OK), "No error");
  curl.easy_cleanup(easy);
}

}  // namespace
}  // namespace ombrix::worker
