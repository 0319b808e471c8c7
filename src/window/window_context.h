#pragma once
// What the main window's handlers share: the service origin, the page the
// window shows now (a pairing is only taken from a service page), the browser
// sign-in that was started and its one-time pass to the sign-in page. One per
// process, made at start-up and handed to each handler that needs it.
// Thread contract: `origin` is read-only after start; each guarded field has its
// own mutex, held only to copy, replace or take the value (never two at once);
// `signin_pass` is only stored true or swapped to false.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/url.h"

namespace ombrix::window {

// A browser sign-in that was started and not completed yet.
struct PendingSignin {
  std::string verifier;
  std::chrono::steady_clock::time_point created;
};

class WindowContext {
 public:
  explicit WindowContext(url::Url origin) : origin_(std::move(origin)) {}

  [[nodiscard]] const url::Url& origin() const { return origin_; }

  void set_pending_signin(PendingSignin signin) {
    std::lock_guard lock(pending_signin_mu_);
    pending_signin_ = std::move(signin);
  }
  [[nodiscard]] std::optional<PendingSignin> take_pending_signin() {
    std::lock_guard lock(pending_signin_mu_);
    return std::exchange(pending_signin_, std::nullopt);
  }

  void set_current_page(url::Url page) {
    std::lock_guard lock(current_page_mu_);
    current_page_ = std::move(page);
  }
  [[nodiscard]] std::optional<url::Url> current_page() const {
    std::lock_guard lock(current_page_mu_);
    return current_page_;
  }

  // Lets exactly one navigation to the sign-in page through.
  void grant_signin_pass() { signin_pass_.store(true); }
  [[nodiscard]] bool use_signin_pass() { return signin_pass_.exchange(false); }

 private:
  const url::Url origin_;
  std::mutex pending_signin_mu_;
  std::optional<PendingSignin> pending_signin_;  // guarded by pending_signin_mu_
  mutable std::mutex current_page_mu_;
  std::optional<url::Url> current_page_;  // guarded by current_page_mu_
  std::atomic<bool> signin_pass_{false};
};

}  // namespace ombrix::window
