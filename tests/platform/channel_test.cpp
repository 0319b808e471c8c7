/*
 * Exercises the two channels between threads: one that carries a single value and a queue with a
 * limit on what may wait in it. A sender or receiver is dropped by moving it into a local variable
 * or a thread's closure that then ends, and the other side has to notice. The long limits are only
 * there to end a hanging test, while the short sleeps give the other thread time to start waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/channel_one_shot.h"
#include "platform/channel_queue.h"
#include "platform/process_detached.h"

namespace ombrix::platform {
namespace {

using namespace std::chrono_literals;

TEST(OneShotChannel, DeliversOnceAndEndsTheWaitWhenTheSenderIsDropped) {
  struct Case {
    const char* name;
    bool send;
    std::optional<int> expected;
  };
  for (const Case& k : {Case{"sent", true, 7}, Case{"dropped unsent", false, std::nullopt}}) {
    SCOPED_TRACE(k.name);
    auto [sender, receiver] = make_one_shot<int>();
    // The closure owns the sender, so the sender goes away with the closure when the thread ends.
    // In the unsent case that is the only thing that can release the receiver.
    ASSERT_TRUE(start_detached([sender = std::move(sender), send = k.send]() mutable {
      std::this_thread::sleep_for(20ms);
      if (send) sender.send(7);
    }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.receive_for(60s), k.expected);
    // Either way the receiver is released long before its limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  }
}

TEST(OneShotChannel, NothingWhenTheLimitPassesFirst) {
  auto [sender, receiver] = make_one_shot<int>();
  EXPECT_EQ(receiver.receive_for(10ms), std::nullopt);
  sender.send(1);
  // A wait that ran out does not use up the channel: a value sent afterwards still arrives.
  EXPECT_EQ(receiver.receive_for(10ms), 1);
}

TEST(QueueChannel, KeepsOrderThenReportsClosedAfterTheLastValue) {
  auto [sender, receiver] = make_queue<std::string>();
  ASSERT_TRUE(sender.send("a"));
  ASSERT_TRUE(sender.send("b"));
  EXPECT_EQ(std::get<std::string>(receiver.receive_for(1s)), "a");
  EXPECT_EQ(std::get<std::string>(receiver.receive_for(1s)), "b");
  // The sender is still alive here, so an empty queue is a timeout. Once the block below has
  // destroyed it, the same empty queue counts as closed.
  EXPECT_TRUE(std::holds_alternative<ChannelTimedOut>(receiver.receive_for(10ms)));
  { auto gone = std::move(sender); }
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.receive_for(60s)));
}

TEST(QueueChannel, SenderLearnsThatTheReceiverIsGone) {
  auto [sender, receiver] = make_queue<int>();
  ASSERT_TRUE(sender.send(1));
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.send(2));
}

TEST(QueueChannel, SenderWaitsForRoomWithinTheBudget) {
  // The budget is 4 and "abc" takes 3 of it, so the 5 of "defgh" cannot join it and the producer
  // has to wait until "abc" is taken out.
  auto [sender, receiver] = make_queue<std::string>(4);
  ASSERT_TRUE(sender.send("abc"));
  std::atomic<bool> sent{false};
  std::thread producer([&, sender = std::move(sender)]() mutable {
    // Heavier than the budget: it goes alone, once the channel is empty.
    sent = sender.send("defgh");
  });
  std::this_thread::sleep_for(50ms);
  // EXPECT rather than ASSERT: returning from the test before the join would destroy a running
  // std::thread, which terminates the process.
  EXPECT_FALSE(sent) << "sent past the budget";
  EXPECT_EQ(std::get<std::string>(receiver.receive_for(1s)), "abc");
  EXPECT_EQ(std::get<std::string>(receiver.receive_for(5s)), "defgh");
  producer.join();
  EXPECT_TRUE(sent);
}

TEST(QueueChannel, SenderWaitingForRoomIsReleasedWhenTheReceiverGoes) {
  auto [sender, receiver] = make_queue<std::string>(1);
  ASSERT_TRUE(sender.send("a"));
  // The value -1 means that send has not returned yet, 0 that it refused and 1 that it accepted.
  // The single "a" fills the budget of 1, so the second send has to wait.
  std::atomic<int> result{-1};
  std::thread producer([&, sender = std::move(sender)]() mutable { result = sender.send("b") ? 1 : 0; });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(result, -1);
  { auto gone = std::move(receiver); }
  producer.join();
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace ombrix::platform
