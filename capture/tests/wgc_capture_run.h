#pragma once

// One run of the capture thread against the stand-in, on a stepped clock, with the screen paused so that
// only the test's AdvanceScreen calls give the pool frames.

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <thread>

#include "common/channel.h"
#include "stepped_clock.h"
#include "windows/capture/wgc/wgc_capture.h"

namespace quorv::capture {

struct RunOptions {
  std::uint32_t output_index = 0;
  std::uint32_t frame_rate_num = 60;
  bool hdr = false;
};

class CaptureRun {
 public:
  // Where the stepped clock starts: the loop's first slot.
  static constexpr PaceClock::time_point kStart = PaceClock::time_point{} + std::chrono::hours(1);

  explicit CaptureRun(RunOptions options = {});
  ~CaptureRun();

  SteppedClock& clock() { return clock_; }
  Receiver<CapturedFrame>& frames() { return *frames_; }
  void drop_receiver() { frames_.reset(); }

  // Steps the loop until a frame is in the channel (at most `turns` turns) and takes it.
  std::optional<CapturedFrame> step_until_frame(int turns = 200);
  // Shows the screen's next picture and takes the frame the loop sends for it.
  std::optional<CapturedFrame> show_picture_and_take_frame();
  // Turns the running flag off and waits for the thread's result.
  std::expected<void, Error> stop();
  // Waits for the thread's result when it ends by itself.
  std::expected<void, Error> result();

 private:
  SteppedClock clock_;
  std::optional<Receiver<CapturedFrame>> frames_;
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
  std::optional<std::expected<void, Error>> result_;
  std::thread thread_;
};

// Picture `number` of the primary monitor as the test world draws it.
std::vector<std::uint8_t> primary_picture(std::uint64_t number, bool hdr = false);
std::vector<std::uint8_t> pixels_of(const CapturedFrame& frame);

}  // namespace quorv::capture
