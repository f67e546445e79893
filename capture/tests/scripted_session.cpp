#include "scripted_session.h"

#include <chrono>
#include <random>

namespace quorv::testing {
namespace {
constexpr auto kPatience = std::chrono::seconds(20);
}  // namespace

void ScriptedSession::produce(std::uint32_t count, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  auto sink = config_.video_sink;
  const std::uint64_t first = next_index_;
  next_index_ += count;
  auto previous = std::move(producer_);
  producer_.emplace(
      [this, sink = std::move(sink), first, count, bytes, previous = std::move(previous)]() mutable {
        if (previous) previous->join();  // frames leave in order even across produce calls
        std::mt19937 random(static_cast<std::uint32_t>(first));
        for (std::uint32_t k = 0; k < count && running_.load(); ++k) {
          auto data = std::make_shared<std::vector<std::uint8_t>>(bytes);
          for (auto& byte : *data) byte = static_cast<std::uint8_t>(random());
          encode::EncodedFrame frame;
          frame.data = std::move(data);
          frame.frame_index = first + k;
          frame.pts_us = (first + k) * 16666;
          frame.keyframe = first + k == 0;
          sink(std::move(frame));
          delivered_.fetch_add(1);
          notify();
        }
      });
}

bool ScriptedSession::wait_delivered(std::uint64_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kPatience, [&] { return delivered_.load() >= count; });
}

void ScriptedSession::end_encoding() {
  running_.store(false);
  finish_producer();
  std::lock_guard lock(mutex_);
  config_.video_sink = nullptr;
}

std::expected<void, capture::RecorderError> ScriptedSession::stop() {
  stop_calls_.fetch_add(1);
  notify();
  if (running_.exchange(false)) {
    finish_producer();
    std::lock_guard lock(mutex_);
    config_.video_sink = nullptr;
  }
  return {};
}

bool ScriptedSession::wait_stop_calls(int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kPatience, [&] { return stop_calls_.load() >= count; });
}

void ScriptedSession::notify() {
  // Taking the lock orders the change before a waiter's predicate check, so no wake-up is lost.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void ScriptedSession::finish_producer() {
  std::optional<std::thread> producer;
  {
    std::lock_guard lock(mutex_);
    producer = std::move(producer_);
    producer_.reset();
  }
  if (producer && producer->joinable()) producer->join();
}

}  // namespace quorv::testing
