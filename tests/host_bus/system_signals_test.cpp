// How the network monitor's news reaches the worker's pairing store, with
// NetworkManager played on a private bus that stands for the system bus: no
// calls to a service elsewhere while there is none, a retry when it comes
// back, and a service on this computer always worth calling.

#include "host/system_signals.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/system_services.h"
#include "private_bus.h"
#include "support/parsed_url.h"
#include "support/private_network.h"

namespace ombrix::host {
namespace {

// GIO's shared bus connections end the process when their bus goes away;
// the test's buses go away at its end.
void keep_process_when_buses_go() {
  for (GBusType type : {G_BUS_TYPE_SYSTEM, G_BUS_TYPE_SESSION}) {
    if (GDBusConnection* bus = g_bus_get_sync(type, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
  }
}

TEST(SystemSignals, TheNetworkDecidesWhetherCallsToAServiceElsewhereAreWorthMaking) {
  // No route leads anywhere there, so what the monitor says does not depend
  // on this machine's network, and nothing leaves the loopback.
  if (const std::string why = testing::enter_private_network(); !why.empty()) {
    GTEST_SKIP() << "this machine gives no network namespace of one's own (" << why << ")";
  }
  testing::PrivateBus bus;
  // Read once, by the process's first network monitor: this test's own.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  e2e::NetworkManager network(bus.address(), e2e::kNmDisconnected);
  auto elsewhere = worker::open_pairing_store(testing::parsed_url("https://198.51.100.7/"), std::nullopt);
  auto here = worker::open_pairing_store(testing::parsed_url("http://127.0.0.1:4000/"), std::nullopt);
  {
    SystemSignals for_elsewhere(elsewhere);
    SystemSignals for_here(here);
    EXPECT_GT(network.reads(), 0) << "the monitor reads the stand-in";
    EXPECT_FALSE(network_available_now());
    EXPECT_FALSE(elsewhere->network_usable()) << "no network: no call could get through";
    EXPECT_TRUE(here->network_usable()) << "the service on this computer is always reached";

    const auto retries_elsewhere = elsewhere->retries();
    const auto retries_here = here->retries();
    network.set_state(e2e::kNmConnectedGlobal);
    ASSERT_TRUE(testing::iterate_until([&] { return elsewhere->network_usable(); }));
    EXPECT_TRUE(network_available_now());
    EXPECT_GT(elsewhere->retries(), retries_elsewhere) << "the network came back: try at once";
    ASSERT_TRUE(testing::iterate_until([&] { return here->retries() > retries_here; })) << "also for this computer";

    // Seen by a watch of its own too, which holds no retry back for the
    // gap after the last one: a retry the loss asked for would show at once.
    auto beside = worker::open_pairing_store(testing::parsed_url("http://127.0.0.1:4000/"), std::nullopt);
    SystemSignals for_beside(beside);
    const auto before_loss = beside->retries();
    network.set_state(e2e::kNmDisconnected);
    ASSERT_TRUE(testing::iterate_until([&] { return !elsewhere->network_usable(); }));
    EXPECT_TRUE(here->network_usable());
    EXPECT_TRUE(beside->network_usable());
    // Let every signal of the change arrive before looking at what it did:
    // the monitor hears them on the process's system bus connection, and the
    // bus answers that connection after whatever it sent it before.
    ASSERT_TRUE(testing::iterate_until([] { return !network_available_now(); }));
    GDBusConnection* system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(testing::round_trip(system));
    g_object_unref(system);
    EXPECT_EQ(beside->retries(), before_loss) << "losing a network the service does not need changes nothing";
  }
  keep_process_when_buses_go();
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace ombrix::host
