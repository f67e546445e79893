/*
 * Exercises the Sender and Receiver pairs from make_bounded_channel and make_unbounded_channel. It
 * covers how try_send and send hand a refused value back and when a bounded send blocks. It also
 * covers how closing follows the last sender copy or the receiver, and what happens to queued
 * values when the receiver goes. Concurrent producers must deliver every value once and in order.
 * Each thread counts down a latch before the main thread acts, so the main thread knows the thread
 * is running.
 */
#include "common/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorv {
namespace {

using namespace std::chrono_literals;

template <class T>
void drop(T& end) {
  // Moving into a local ends the channel end's life here rather than at scope exit; the caller's
  // variable is left moved-from.
  T gone = std::move(end);
}

// A value that runs an action when it is destroyed, to see what a dropped queue element may do.
class CallsOnDestroy {
 public:
  explicit CallsOnDestroy(std::function<void()> action) : action_(std::move(action)) {}
  // Moving clears the source's action, so only the last owner runs it, and moves inside the queue
  // fire nothing.
  CallsOnDestroy(CallsOnDestroy&& other) noexcept : action_(std::exchange(other.action_, nullptr)) {}
  CallsOnDestroy& operator=(CallsOnDestroy&& other) noexcept {
    action_ = std::exchange(other.action_, nullptr);
    return *this;
  }
  ~CallsOnDestroy() {
    if (action_) action_();
  }

 private:
  std::function<void()> action_;
};

TEST(Channel, TrySendTellsFullFromClosedAndHandsTheValueBack) {
  auto [tx, rx] = make_bounded_channel<std::unique_ptr<int>>(1);
  // An accepted try_send returns an empty optional; a refused one returns the status together with
  // the value.
  ASSERT_FALSE(tx.try_send(std::make_unique<int>(1)));

  auto value = std::make_unique<int>(2);
  int* const original = value.get();
  auto full = tx.try_send(std::move(value));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, TrySendStatus::Full);
  EXPECT_EQ(full->value.get(), original);
  EXPECT_FALSE(tx.is_closed());

  drop(rx);
  EXPECT_TRUE(tx.is_closed());
  auto closed = tx.try_send(std::move(full->value));
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status, TrySendStatus::Closed);
  EXPECT_EQ(closed->value.get(), original);

  // Even the blocking send hands the value back once the receiver is gone, rather than waiting.
  auto returned = tx.send(std::move(closed->value));
  ASSERT_TRUE(returned);
  EXPECT_EQ(returned->get(), original);
}

TEST(Channel, BoundedSendBlocksOnceFullUntilAReceiveMakesRoom) {
  constexpr int kCapacity = 8;
  auto channel = make_bounded_channel<int>(kCapacity);
  Sender<int>& tx = channel.first;
  Receiver<int>& rx = channel.second;
  // Fills the queue exactly to capacity without blocking, so the ninth send below has to block.
  for (int i = 0; i < kCapacity; ++i) ASSERT_FALSE(tx.send(i));

  std::atomic<bool> ninth_returned{false};
  // Starts at -1, not nullopt, so a send that never returned cannot pass as a successful one.
  std::optional<int> ninth_result = -1;
  std::latch sending(1);
  std::thread sender([&] {
    sending.count_down();
    ninth_result = tx.send(kCapacity);
    ninth_returned = true;
  });
  sending.wait();
  // A send that wrongly ignored the capacity would return within this window; a correct one stays
  // blocked however long it lasts, so the check cannot fail spuriously.
  for (int i = 0; i < 50 && !ninth_returned; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(ninth_returned);

  // Taking the first value frees one slot, which lets the blocked send finish and the join return.
  EXPECT_EQ(rx.recv(), 0);
  sender.join();
  EXPECT_TRUE(ninth_returned);
  EXPECT_EQ(ninth_result, std::nullopt);
  // recv yields 1 through 8, the last being the value whose send had blocked, so order holds
  // across the wait.
  for (int i = 1; i <= kCapacity; ++i) EXPECT_EQ(rx.recv(), i);
  TryRecvStatus status{};
  EXPECT_EQ(rx.try_recv(&status), std::nullopt);
  EXPECT_EQ(status, TryRecvStatus::Empty);
}

struct ChannelKind {
  const char* name;
  std::optional<std::size_t> capacity;
};

void PrintTo(const ChannelKind& c, std::ostream* out) {
  *out << c.name;
}

class ChannelDrain : public ::testing::TestWithParam<ChannelKind> {
 protected:
  // A set capacity means a bounded channel of that size and nullopt an unbounded one, so each
  // TEST_P runs against both kinds.
  std::pair<Sender<int>, Receiver<int>> make() const {
    return GetParam().capacity ? make_bounded_channel<int>(*GetParam().capacity)
                               : make_unbounded_channel<int>();
  }
};

TEST_P(ChannelDrain, ReceiverGetsEverythingQueuedBeforeSeeingTheClose) {
  auto [tx, rx] = make();
  // Three values fit either kind, since the bounded one holds 4, so try_send never reports Full
  // here.
  for (int i = 1; i <= 3; ++i) ASSERT_FALSE(tx.try_send(i));
  drop(tx);

  TryRecvStatus status{};
  EXPECT_EQ(rx.try_recv(&status), 1);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), 3);
  // recv returns nullopt only after the queue is empty and every sender is gone.
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_EQ(rx.try_recv(&status), std::nullopt);
  EXPECT_EQ(status, TryRecvStatus::Closed);
}

TEST_P(ChannelDrain, ClosesOnlyWhenTheLastSenderCopyIsDropped) {
  auto channel = make();
  Receiver<int>& rx = channel.second;
  // The original plus two copies make three senders. After the original and one copy are dropped,
  // a single copy still keeps the channel open.
  std::vector<Sender<int>> copies{channel.first, channel.first};
  drop(channel.first);
  copies.pop_back();

  TryRecvStatus status{};
  EXPECT_EQ(rx.try_recv(&status), std::nullopt);
  EXPECT_EQ(status, TryRecvStatus::Empty);

  // The receiver waits in recv when the last copy goes; a missed wake-up hangs the join.
  std::optional<int> received = -1;
  std::latch receiving(1);
  std::thread receiver([&] {
    receiving.count_down();
    received = rx.recv();
  });
  receiving.wait();
  copies.clear();
  receiver.join();
  EXPECT_EQ(received, std::nullopt);
  EXPECT_EQ(rx.try_recv(&status), std::nullopt);
  EXPECT_EQ(status, TryRecvStatus::Closed);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChannelDrain,
                         ::testing::Values(ChannelKind{"Bounded", 4}, ChannelKind{"Unbounded", std::nullopt}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Channel, AssigningASenderMovesItsCountFromOneChannelToTheOther) {
  auto first = make_unbounded_channel<int>();
  auto second = make_unbounded_channel<int>();
  Sender<int> reassigned = first.first;
  drop(first.first);

  // reassigned was the first channel's only remaining sender. Assigning it must release that
  // count, which closes the first channel, and add one to the second.
  reassigned = second.first;
  TryRecvStatus status{};
  EXPECT_EQ(first.second.try_recv(&status), std::nullopt);
  EXPECT_EQ(status, TryRecvStatus::Closed);

  // The second channel stays open after its original sender goes, because reassigned now holds a
  // count there.
  drop(second.first);
  EXPECT_EQ(second.second.try_recv(&status), std::nullopt);
  EXPECT_EQ(status, TryRecvStatus::Empty);
  ASSERT_FALSE(reassigned.try_send(5));
  EXPECT_EQ(second.second.recv(), 5);
}

TEST(Channel, MoveAssigningAReceiverClosesTheChannelItHeld) {
  auto first = make_unbounded_channel<int>();
  auto second = make_unbounded_channel<int>();
  ASSERT_FALSE(second.first.send(9));

  // The assignment destroys first's old receiver, so first's sender sees the channel closed. The
  // moved receiver keeps serving second's queue.
  first.second = std::move(second.second);
  EXPECT_TRUE(first.first.is_closed());
  EXPECT_FALSE(second.first.is_closed());
  EXPECT_EQ(first.second.recv(), 9);
}

TEST(Channel, DroppingTheReceiverFailsSendsAndDestroysQueuedValues) {
  auto [tx, rx] = make_bounded_channel<std::shared_ptr<int>>(4);
  const auto tracked = std::make_shared<int>(7);
  ASSERT_FALSE(tx.send(tracked));
  ASSERT_FALSE(tx.send(tracked));
  // One reference is held here and one by each queued copy. After the receiver goes the count
  // falls to 1, showing the queued copies were destroyed.
  ASSERT_EQ(tracked.use_count(), 3);

  drop(rx);
  EXPECT_EQ(tracked.use_count(), 1);
  EXPECT_TRUE(tx.is_closed());
  auto returned = tx.send(tracked);
  ASSERT_TRUE(returned);
  EXPECT_EQ(*returned, tracked);
}

TEST(Channel, DroppingTheReceiverReleasesASenderBlockedOnAFullChannel) {
  auto channel = make_bounded_channel<int>(1);
  Sender<int>& tx = channel.first;
  ASSERT_FALSE(tx.send(1));

  // The outer optional tells whether the thread finished its send at all; the inner one is the
  // value send handed back.
  std::optional<std::optional<int>> outcome;
  std::latch sending(1);
  std::thread sender([&] {
    sending.count_down();
    outcome = tx.send(2);
  });
  sending.wait();
  // Whether the sender is already waiting or only about to, it must get its value back; a missed
  // wake-up hangs the join.
  drop(channel.second);
  sender.join();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, 2);
}

// A queued value may own a way back into its own channel (a reply sender, a callback); the receiver
// must not destroy it while holding the channel's lock.
TEST(Channel, QueuedValueMayUseItsOwnChannelWhileBeingDropped) {
  auto channel = make_bounded_channel<CallsOnDestroy>(2);
  Sender<CallsOnDestroy>& tx = channel.first;
  std::optional<TrySendStatus> seen;
  ASSERT_FALSE(tx.try_send(CallsOnDestroy([&] {
    // Runs while the receiver is being dropped, and the channel must already read as closed.
    // CallsOnDestroy(nullptr) has no action, so destroying the refused value does nothing.
    auto refused = tx.try_send(CallsOnDestroy(nullptr));
    if (refused) seen = refused->status;
  })));

  drop(channel.second);
  EXPECT_EQ(seen, TrySendStatus::Closed);
}

TEST(Channel, UnboundedTrySendNeverReportsFull) {
  // Ten thousand is far beyond any bounded capacity here, so a hidden limit would show up as a
  // non-empty return.
  constexpr int kCount = 10000;
  auto [tx, rx] = make_unbounded_channel<int>();
  for (int i = 0; i < kCount; ++i) ASSERT_FALSE(tx.try_send(i));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(rx.try_recv(), i);
}

TEST(Channel, ManyProducersDeliverEveryValueOnceInEachProducersOrder) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 5000;
  struct Item {
    int producer;
    int sequence;
  };
  // A small capacity keeps the producers blocking and waking all the time.
  auto channel = make_bounded_channel<Item>(8);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    // Each producer holds its own Sender copy, so the channel closes only when all four threads
    // have finished. That close is what ends the receive loop below.
    producers.emplace_back([tx = channel.first, p]() mutable {
      for (int s = 0; s < kPerProducer; ++s) EXPECT_FALSE(tx.send(Item{p, s}).has_value());
    });
  }
  // Without dropping the original sender, recv would never return nullopt and the loop below would
  // wait forever.
  drop(channel.first);

  // Counted rather than asserted in the loop: the producers must be joined before the test can end.
  std::vector<int> next(kProducers, 0);
  int total = 0;
  int out_of_order = 0;
  int unknown = 0;
  while (auto item = channel.second.recv()) {
    ++total;
    if (item->producer < 0 || item->producer >= kProducers) {
      ++unknown;
      continue;
    }
    int& expected = next[static_cast<std::size_t>(item->producer)];
    if (item->sequence != expected) ++out_of_order;
    // Resyncs to the received sequence, so one gap counts once rather than marking every later
    // value out of order.
    expected = item->sequence + 1;
  }
  for (auto& producer : producers) producer.join();

  EXPECT_EQ(unknown, 0);
  EXPECT_EQ(out_of_order, 0);
  EXPECT_EQ(total, kProducers * kPerProducer);
  // Each producer's next expected value reaches 5000 only if its last item, sequence 4999,
  // arrived.
  for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[static_cast<std::size_t>(p)], kPerProducer) << p;
}

}  // namespace
}  // namespace quorv
