/*
 * Serves AgentLink for a host in the same process by forwarding each call to a shared
 * PairingStore, with no state of its own beyond that pointer.
 */
#include "host/agent_link.h"

namespace ombrix::host {

namespace {

class StoreLink final : public AgentLink {
 public:
  explicit StoreLink(std::shared_ptr<worker::PairingStore> store) : store_(std::move(store)) {}
  std::optional<std::string> paired_device() const override { return store_->paired_device(); }
  void pair(std::string token, std::string device) override { store_->pair(std::move(token), std::move(device)); }
  void detect() override { store_->wake(); }

 private:
  // Shared ownership keeps the store alive as long as the link.
  std::shared_ptr<worker::PairingStore> store_;
};

}  // namespace

std::shared_ptr<AgentLink> link_to_store(std::shared_ptr<worker::PairingStore> store) {
  return std::make_shared<StoreLink>(std::move(store));
}

}  // namespace ombrix::host
