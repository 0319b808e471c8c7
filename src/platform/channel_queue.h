#pragma once
// An unbounded channel that carries values in order from one thread to another:
// the sender never waits, the receiver waits with a time limit. Thread contract:
// each end is used by one thread at a time. Dropping the sender closes the
// channel once its values are taken; dropping the receiver tells the sender
// (send returns false) so a producer can stop early.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

namespace ombrix::platform {

struct ChannelTimedOut {};
struct ChannelClosed {};

template <class T>
using Received = std::variant<T, ChannelTimedOut, ChannelClosed>;

namespace queue_detail {
template <class T>
struct State {
  std::mutex mu;
  std::condition_variable changed;
  // guarded by mu:
  std::deque<T> items;
  bool sender_gone = false;
  bool receiver_gone = false;
};
}  // namespace queue_detail

template <class T>
class QueueSender {
 public:
  explicit QueueSender(std::shared_ptr<queue_detail::State<T>> state) : state_(std::move(state)) {}
  QueueSender(QueueSender&&) noexcept = default;
  QueueSender& operator=(QueueSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~QueueSender() { close(); }

  // Appends the value; false once the receiver is gone (the value is dropped).
  [[nodiscard]] bool send(T value) {
    {
      std::lock_guard lock(state_->mu);
      if (state_->receiver_gone) return false;
      state_->items.push_back(std::move(value));
    }
    state_->changed.notify_all();
    return true;
  }

 private:
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mu);
      state_->sender_gone = true;
    }
    state_->changed.notify_all();
    state_.reset();
  }

  std::shared_ptr<queue_detail::State<T>> state_;
};

template <class T>
class QueueReceiver {
 public:
  explicit QueueReceiver(std::shared_ptr<queue_detail::State<T>> state) : state_(std::move(state)) {}
  QueueReceiver(QueueReceiver&&) noexcept = default;
  QueueReceiver& operator=(QueueReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~QueueReceiver() { close(); }

  // The next value; ChannelTimedOut when none came within `wait`; ChannelClosed
  // when the sender is gone and every value has been taken.
  [[nodiscard]] Received<T> receive_for(std::chrono::steady_clock::duration wait) {
    std::unique_lock lock(state_->mu);
    state_->changed.wait_for(lock, wait, [&] { return !state_->items.empty() || state_->sender_gone; });
    if (!state_->items.empty()) {
      T value = std::move(state_->items.front());
      state_->items.pop_front();
      return value;
    }
    if (state_->sender_gone) return ChannelClosed{};
    return ChannelTimedOut{};
  }

 private:
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mu);
    state_->receiver_gone = true;
    state_->items.clear();
  }

  std::shared_ptr<queue_detail::State<T>> state_;
};

template <class T>
[[nodiscard]] std::pair<QueueSender<T>, QueueReceiver<T>> make_queue() {
  auto state = std::make_shared<queue_detail::State<T>>();
  return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

}  // namespace ombrix::platform
