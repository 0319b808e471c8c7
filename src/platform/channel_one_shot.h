#pragma once
// A channel that carries at most one value from one thread to another.
// Thread contract: the sender and the receiver may live on different threads;
// each end itself is used by one thread at a time. Dropping the sender unsent
// closes the channel, so a receiver never waits for a value that cannot come.
// Dropping the receiver tells the sender, so a producer can stop early.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ombrix::platform {

namespace one_shot_detail {
template <class T>
struct State {
  std::mutex mu;
  std::condition_variable arrived;
  // guarded by mu:
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};
}  // namespace one_shot_detail

template <class T>
class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<one_shot_detail::State<T>> state) : state_(std::move(state)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneShotSender() { close(); }

  // Whether the receiver has gone, so that a value sent would never be taken.
  [[nodiscard]] bool receiver_gone() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mu);
    return state_->receiver_gone;
  }

  // Delivers the value and closes the channel; a second send does nothing.
  void send(T value) {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mu);
      state_->value = std::move(value);
    }
    close();
  }

 private:
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mu);
      state_->sender_gone = true;
    }
    state_->arrived.notify_all();
    state_.reset();
  }

  std::shared_ptr<one_shot_detail::State<T>> state_;
};

template <class T>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<one_shot_detail::State<T>> state) : state_(std::move(state)) {}
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneShotReceiver() { close(); }

  // The value, or nothing when `wait` passes first or the sender went away without sending.
  [[nodiscard]] std::optional<T> receive_for(std::chrono::steady_clock::duration wait) {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mu);
    state_->arrived.wait_for(lock, wait, [&] { return state_->sender_gone; });
    std::optional<T> value = std::move(state_->value);
    state_->value.reset();
    return value;
  }

 private:
  // Tells the sender that nobody will take a value, and drops one already sent.
  void close() {
    if (!state_) return;
    std::optional<T> dropped;
    {
      std::lock_guard lock(state_->mu);
      state_->receiver_gone = true;
      dropped.swap(state_->value);
    }
    state_.reset();
  }

  std::shared_ptr<one_shot_detail::State<T>> state_;
};

template <class T>
[[nodiscard]] std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto state = std::make_shared<one_shot_detail::State<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace ombrix::platform
