#pragma once
// The system's news that the worker acts on at once: a resume from sleep
// (logind's PrepareForSleep on the system bus) and the network coming, going
// or changing (GIO's network monitor, which reads NetworkManager where it runs
// and the kernel's routes elsewhere). Each reaches the worker through its
// pairing store: a retry now, and whether calls are worth making. Without a
// system bus the sleep part is quietly absent.
// Thread contract: made, used and destroyed on the default main context's
// thread, where the signals arrive.

#include <memory>

#include "worker/pairing_store.h"

namespace ombrix::host {

class SystemSignals {
 public:
  // Starts following both for the worker of `store` (whose origin is the
  // service the network must reach).
  explicit SystemSignals(std::shared_ptr<worker::PairingStore> store);
  ~SystemSignals();
  SystemSignals(const SystemSignals&) = delete;
  SystemSignals& operator=(const SystemSignals&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Whether the system says a network is available now, for --status.
[[nodiscard]] bool network_available_now();

}  // namespace ombrix::host
