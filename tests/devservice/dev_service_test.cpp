// The development service as the tests use it: started and stopped at once.

#include "dev_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace {

// stop() right after start() used to hang now and then: the server thread had
// not yet begun listening, so it was not told to stop and then listened on.
TEST(DevServiceTest, StopsRightAfterStarting) {
  auto rounds = std::async(std::launch::async, [] {
    for (int i = 0; i < 300; ++i) {
      devservice::DevService service;
      if (!service.start("127.0.0.1", 0)) return false;
      service.stop();
    }
    return true;
  });
  if (rounds.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // The hung server thread cannot be joined; end the test binary with the failure.
    std::fprintf(stderr, "DevService::stop() did not return within 60 s\n");
    std::_Exit(1);
  }
  EXPECT_TRUE(rounds.get());
}

}  // namespace
