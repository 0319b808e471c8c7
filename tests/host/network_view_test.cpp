// Which services the network's state cannot keep from being reached, and which
// changes of the network ask the worker to try again at once.

#include "host/network_view.h"

#include <gtest/gtest.h>

#include "support/parsed_url.h"

namespace ombrix::host {
namespace {

TEST(NetworkView, OnlyALoopbackServiceIsOnThisComputer) {
  struct Case {
    const char* origin;
    bool local;
  };
  const Case cases[] = {
      {"http://127.0.0.1:4000/", true},     {"http://127.8.9.10/", true},  {"http://[::1]:8080/", true},
      {"http://localhost:4000/", true},     {"http://dev.localhost/", true},
      {"https://ombrix.app/", false},       {"https://127.example.com/", false},
      {"http://192.168.1.20:4000/", false}, {"https://localhost.example/", false},
      {"http://[::2]/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(on_this_computer(ombrix::testing::parsed_url(c.origin)), c.local);
  }
}

TEST(NetworkView, RetriesWhenCallsBecomePossibleOrImpossibleOrTheNetworkComesBackOrChanges) {
  struct Case {
    const char* name;
    NetworkView before;
    NetworkView after;
    bool rerouted;
    bool retry;
  };
  const NetworkView online{true, false};
  const NetworkView offline{false, false};
  const NetworkView offline_local{false, true};  // the service is still reached
  const NetworkView online_local{true, true};
  // Calls are possible when either flag is set. A retry is due when that changes, when the network
  // itself comes back, or when the route changes while there is a network. So losing the network
  // matters for a remote service but not for a local one, where calls stay possible from {true,
  // true} to {false, true}. The way back does retry, because the first flag goes from false to
  // true.
  const Case cases[] = {
      {"the network comes back", offline, online, false, true},
      {"the network goes: the held claim is dropped, nothing more is tried", online, offline, false, true},
      {"another Wi-Fi or a VPN", online, online, true, true},
      {"nothing changed", online, online, false, false},
      {"a route changes while there is no network", offline, offline, true, false},
      {"the network goes, a local service stays reached", online_local, offline_local, false, false},
      {"the network comes back to a local service", offline_local, online_local, false, true},
      {"the service turns out to be reached after all", offline, offline_local, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(retry_due(c.before, c.after, c.rerouted), c.retry);
  }
  EXPECT_EQ(describe(online), "available");
  EXPECT_EQ(describe(offline), "none");
  EXPECT_EQ(describe(offline_local), "none, but the service is still reached");
}

TEST(NetworkView, RetriesForTheNetworkKeepASecondApart) {
  using namespace std::chrono_literals;
  // A made-up current time, so the last retry can be placed at an exact distance before it. No
  // last retry at all is passed as nullopt.
  const auto now = std::chrono::steady_clock::time_point(100s);
  EXPECT_EQ(retry_delay(std::nullopt, now), 0ms) << "the first goes at once";
  EXPECT_EQ(retry_delay(now - 5s, now), 0ms);
  EXPECT_EQ(retry_delay(now - 1s, now), 0ms) << "a second after the last";
  EXPECT_EQ(retry_delay(now - 300ms, now), 700ms) << "held back for the rest of the second";
  EXPECT_EQ(retry_delay(now, now), 1000ms);
  // 999,999 µs have passed and 1 µs is left. Cutting that down to whole milliseconds would give 0,
  // which means go at once, so the rest is rounded up to 1 ms.
  EXPECT_EQ(retry_delay(now - 999'999us, now), 1ms) << "never zero while held back";
}

}  // namespace
}  // namespace ombrix::host
