#pragma once

// A capture session driven by the test: it produces frames into the recorder's frame sink on its own
// thread when asked, records how the recorder stops it, and drops the sink at the first stop, as the
// real session's encode thread does when it ends.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "windows/session/capture_session.h"

namespace quorv::testing {

class ScriptedSession : public capture::CaptureSession {
 public:
  explicit ScriptedSession(capture::CaptureSessionConfig config) : config_(std::move(config)) {}
  ~ScriptedSession() override { finish_producer(); }

  // Queues `count` frames of `bytes` bytes each for the producer thread; returns at once.
  void produce(std::uint32_t count, std::size_t bytes);
  // Waits (up to a generous limit) until `count` sink calls have returned in total.
  bool wait_delivered(std::uint64_t count);
  std::uint64_t delivered() const { return delivered_.load(); }

  // The encode loop ending by itself: the sink goes away, as it does with the encode thread.
  void end_encoding();

  std::expected<void, capture::RecorderError> stop() override;
  int stop_calls() const { return stop_calls_.load(); }
  bool wait_stop_calls(int count);

  // The control channel's receiving side and the shared state, as the encode loop sees them.
  capture::CaptureSessionConfig& config() { return config_; }

 private:
  void finish_producer();
  void notify();

  capture::CaptureSessionConfig config_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::thread> producer_;
  std::atomic<std::uint64_t> delivered_{0};
  std::atomic<int> stop_calls_{0};
  std::atomic<bool> running_{true};
  std::uint64_t next_index_ = 0;
};

}  // namespace quorv::testing
