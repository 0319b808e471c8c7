#pragma once
// What the window asks of the agent host: the paired device (for the page's
// desktop object), a pairing that a service page handed over, and a fresh
// look for the agent tools. The host may run in the window's own process or
// in another one; the window does not need to know which.
// Thread contract: the GUI thread.

#include <memory>
#include <optional>
#include <string>

#include "worker/pairing_store.h"

namespace ombrix::host {

class AgentLink {
 public:
  virtual ~AgentLink() = default;
  [[nodiscard]] virtual std::optional<std::string> paired_device() const = 0;
  // A pairing that the window validated.
  virtual void pair(std::string token, std::string device) = 0;
  // Look for the agent tools again now.
  virtual void detect() = 0;
};

// The link to a host in this process: straight to its pairing store.
[[nodiscard]] std::shared_ptr<AgentLink> link_to_store(std::shared_ptr<worker::PairingStore> store);

}  // namespace ombrix::host
