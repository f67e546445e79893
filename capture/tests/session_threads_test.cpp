#include "windows/session/session_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/system_error.h"
#include "test_support/log_capture.h"

namespace quorv::capture {
namespace {

using testing_support::LogCapture;

// A thread body that runs until the session stops, then ends with `result`.
std::function<ThreadResult()> until_stopped(std::shared_ptr<const std::atomic<bool>> running,
                                            ThreadResult result, std::atomic<bool>* ended = nullptr) {
  return [running = std::move(running), result, ended]() {
    while (running->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended != nullptr) *ended = true;
    return result;
  };
}

TEST(SessionStop, JoinsEveryThreadAndASecondStopReturnsAtOnce) {
  SessionThreads session;
  std::atomic<bool> first{false};
  std::atomic<bool> second{false};
  session.add(SessionThread::start(until_stopped(session.running(), {}, &first)));
  session.add(SessionThread::start(until_stopped(session.running(), {}, &second)));
  EXPECT_TRUE(session.running()->load());

  ASSERT_TRUE(session.stop().has_value());
  EXPECT_FALSE(session.running()->load());
  EXPECT_TRUE(first && second) << "stop returns after the threads have ended";
  EXPECT_TRUE(session.stop().has_value());
}

TEST(SessionStop, AThreadThatFailedIsLoggedAndTheOthersAreStillJoined) {
  LogCapture log;
  SessionThreads session;
  std::atomic<bool> later{false};
  session.add(SessionThread::start(
      until_stopped(session.running(),
                    std::unexpected(hresult_error(E_FAIL, "capture ended").context("WGC capture failed")))));
  session.add(SessionThread::start(until_stopped(session.running(), {}, &later)));

  ASSERT_TRUE(session.stop().has_value());
  EXPECT_TRUE(later);
  EXPECT_EQ(log.count("capture thread failed: WGC capture failed: capture ended (0x80004005)"), 1u)
      << log.text();
}

TEST(SessionStop, AThreadThatEndedByAFaultMakesStopReportAPanic) {
  SessionThreads session;
  std::latch release_last(1);
  std::atomic<bool> last_ended{false};
  session.add(SessionThread::start([]() -> ThreadResult { throw std::runtime_error("broken invariant"); }));
  session.add(SessionThread::start([&]() -> ThreadResult {
    release_last.wait();
    last_ended = true;
    return {};
  }));

  const auto stopped = session.stop();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().message(), "Generic error: capture thread panicked");
  EXPECT_FALSE(last_ended) << "the threads after the faulted one are released, not joined";
  release_last.count_down();
  while (!last_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(SessionStop, ConcurrentStopsJoinOnceAndBothSucceed) {
  SessionThreads session;
  std::atomic<int> ended{0};
  for (int i = 0; i < 3; ++i) {
    session.add(SessionThread::start([running = session.running(), &ended]() -> ThreadResult {
      while (running->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++ended;
      return {};
    }));
  }
  std::vector<std::expected<void, RecorderError>> results(2, std::expected<void, RecorderError>{});
  std::thread other([&] { results[0] = session.stop(); });
  results[1] = session.stop();
  other.join();
  EXPECT_TRUE(results[0].has_value());
  EXPECT_TRUE(results[1].has_value());
  // The stop that swapped the flag joined every thread before it returned; the other may have returned
  // earlier, so only after both have the threads surely ended.
  EXPECT_EQ(ended, 3);
}

TEST(SessionRelease, ASessionDroppedUnstoppedLeavesItsThreadsRunningUntilTheyEnd) {
  std::atomic<bool> go{false};
  std::atomic<bool> ended{false};
  std::shared_ptr<const std::atomic<bool>> running;
  {
    SessionThreads session;
    running = session.running();
    session.add(SessionThread::start([&]() -> ThreadResult {
      while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ended = true;
      return {};
    }));
  }
  EXPECT_TRUE(running->load()) << "a failed start leaves the running flag set";
  EXPECT_FALSE(ended);
  go = true;
  while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace quorv::capture
