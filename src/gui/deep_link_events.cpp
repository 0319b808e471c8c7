#include "gui/deep_link_events.h"

#include <nlohmann/json.hpp>

namespace ombrix::gui {

std::optional<std::string> DeepLinkEvents::current() const {
  std::lock_guard lock(mu_);
  return current_;
}

void DeepLinkEvents::take(std::string link) {
  // A link that is not UTF-8 cannot be written as JSON; it is replaced, not thrown.
  const std::string payload =
      nlohmann::json::array({link}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::vector<std::shared_ptr<Subscriber>> subscribers;
  {
    std::lock_guard lock(mu_);
    current_ = std::move(link);
    subscribers = subscribers_;
  }
  for (const auto& subscriber : subscribers) (*subscriber)(payload);
}

void DeepLinkEvents::subscribe(Subscriber subscriber) {
  std::lock_guard lock(mu_);
  subscribers_.push_back(std::make_shared<Subscriber>(std::move(subscriber)));
}

}  // namespace ombrix::gui
