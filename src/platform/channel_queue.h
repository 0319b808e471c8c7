#pragma once
// A channel that carries values in order from one thread to another: the
// receiver waits with a time limit; the sender waits only when the channel was
// given a budget and the values it holds already weigh that much, so a fast
// producer is held back to the pace of its consumer. Thread contract: each end
// is used by one thread at a time. Dropping the sender closes the channel once
// its values are taken; dropping the receiver tells the sender (send returns
// false, also to a sender waiting for room) so a producer can stop early.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

namespace ombrix::platform {

struct ChannelTimedOut {};
struct ChannelClosed {};

template <class T>
using Received = std::variant<T, ChannelTimedOut, ChannelClosed>;

// What a value weighs against a channel's budget: its size when it has one.
template <class T>
size_t queue_weight(const T& value) {
  if constexpr (requires { value.size(); }) {
    return value.size();
  } else {
    return 1;
  }
}

namespace queue_detail {
template <class T>
struct State {
  explicit State(size_t budget) : budget(budget) {}
  const size_t budget;
  std::mutex mu;
  std::condition_variable changed;
  // guarded by mu:
  std::deque<T> items;
  size_t held = 0;  // the weight of items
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

  // Appends the value, first waiting while the values held weigh the budget or
  // more would with it (a value heavier than the budget goes alone); false once
  // the receiver is gone (the value is dropped).
  [[nodiscard]] bool send(T value) {
    const size_t weight = queue_weight(value);
    {
      std::unique_lock lock(state_->mu);
      if (!wait_for_room(lock, weight)) return false;
      state_->held += weight;
      state_->items.push_back(std::move(value));
    }
    state_->changed.notify_all();
    return true;
  }

  // Appends all of `values` in order as one send does with one value, waking
  // the receiver once: a producer of many small values spares it a wake-up for
  // each. `values` is left empty.
  [[nodiscard]] bool send_all(std::deque<T>& values) {
    size_t weight = 0;
    for (const T& value : values) weight += queue_weight(value);
    {
      std::unique_lock lock(state_->mu);
      if (!wait_for_room(lock, weight)) return false;
      state_->held += weight;
      std::move(values.begin(), values.end(), std::back_inserter(state_->items));
    }
    values.clear();
    state_->changed.notify_all();
    return true;
  }

  // Whether the receiver has gone, so that nothing sent would be taken.
  [[nodiscard]] bool receiver_gone() const {
    std::lock_guard lock(state_->mu);
    return state_->receiver_gone;
  }

 private:
  // False when the receiver is gone.
  bool wait_for_room(std::unique_lock<std::mutex>& lock, size_t weight) {
    state_->changed.wait(lock, [&] {
      return state_->receiver_gone || state_->items.empty() || state_->held + weight <= state_->budget;
    });
    return !state_->receiver_gone;
  }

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
      state_->held -= queue_weight(value);
      lock.unlock();
      // A sender may be waiting for room.
      state_->changed.notify_all();
      return value;
    }
    if (state_->sender_gone) return ChannelClosed{};
    return ChannelTimedOut{};
  }

 private:
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mu);
      state_->receiver_gone = true;
      dropped.swap(state_->items);
      state_->held = 0;
    }
    state_->changed.notify_all();
    state_.reset();
  }

  std::shared_ptr<queue_detail::State<T>> state_;
};

// `budget`: the weight (queue_weight) the channel holds before send waits.
template <class T>
[[nodiscard]] std::pair<QueueSender<T>, QueueReceiver<T>> make_queue(
    size_t budget = std::numeric_limits<size_t>::max()) {
  auto state = std::make_shared<queue_detail::State<T>>(budget);
  return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

}  // namespace ombrix::platform
