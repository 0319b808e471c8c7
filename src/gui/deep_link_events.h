#pragma once
// The deep-link facility: the link this process was launched with, then each
// link that a later launch hands over, published to subscribers as the event
// "deep-link://new-url" with a JSON array of URL texts as its payload.
// Thread contract: every member may be called from any thread. Subscribers run
// on the thread that publishes, with no lock held.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::gui {

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

class DeepLinkEvents {
 public:
  using Subscriber = std::function<void(std::string_view payload)>;

  // `launch_link` is the link on this process's own command line, if any.
  explicit DeepLinkEvents(std::optional<std::string> launch_link) : current_(std::move(launch_link)) {}

  // The current link: the launch link until a later launch replaces it.
  [[nodiscard]] std::optional<std::string> current() const;

  // Makes `link` the current one and publishes it to every subscriber.
  void take(std::string link);

  // Hears every link taken from now on.
  void subscribe(Subscriber subscriber);

 private:
  mutable std::mutex mu_;
  std::optional<std::string> current_;                    // guarded by mu_
  std::vector<std::shared_ptr<Subscriber>> subscribers_;  // guarded by mu_
};

}  // namespace ombrix::gui
