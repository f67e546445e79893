#include "wgc_capture_run.h"

#include <platform/sim/d3d11_control.h>
#include <platform/sim/winrt_control.h>

#include <gtest/gtest.h>

#include <utility>

#include "wgc_test_world.h"

namespace quorv::capture {

CaptureRun::CaptureRun(RunOptions options) : clock_(kStart) {
  auto [sender, receiver] = make_bounded_channel<CapturedFrame>(1);
  frames_.emplace(std::move(receiver));
  VideoCaptureInputs inputs{.frames = std::move(sender),
                            .running = running_,
                            .start_barrier = std::make_shared<StartBarrier>(1),
                            .device = winsim::CreateStandInDevice(),
                            .output_index = options.output_index,
                            .frame_rate_num = options.frame_rate_num,
                            .frame_rate_den = 1,
                            .capture_cursor = false,
                            .hdr = options.hdr};
  thread_ = std::thread([this, inputs = std::move(inputs)]() mutable {
    result_ = run_wgc_capture(std::move(inputs), clock_.clock());
    clock_.finish();
  });
}

CaptureRun::~CaptureRun() {
  if (thread_.joinable()) static_cast<void>(stop());
}

std::optional<CapturedFrame> CaptureRun::step_until_frame(int turns) {
  for (int turn = 0; turn < turns; ++turn) {
    if (auto frame = frames_->try_recv()) return frame;
    if (!clock_.step()) break;
  }
  return frames_->try_recv();
}

std::optional<CapturedFrame> CaptureRun::show_picture_and_take_frame() {
  winsim::AdvanceScreen();
  return step_until_frame();
}

std::expected<void, Error> CaptureRun::stop() {
  running_->store(false);
  return result();
}

std::expected<void, Error> CaptureRun::result() {
  // A loop that ends does so within a few turns; one that does not would hang the test at the join.
  constexpr int kTurnsToEnd = 1000;
  int turns = 0;
  while (clock_.step() && ++turns < kTurnsToEnd) {
  }
  if (turns == kTurnsToEnd) {
    ADD_FAILURE() << "the capture loop did not end";
    running_->store(false);
    while (clock_.step()) {
    }
  }
  if (thread_.joinable()) thread_.join();
  return result_.value_or(std::unexpected(Error("the capture thread gave no result")));
}

std::vector<std::uint8_t> primary_picture(std::uint64_t number, bool hdr) {
  return winsim::ScreenPicture(number, hdr ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_B8G8R8A8_UNORM,
                               kPrimaryWidth, kPrimaryHeight);
}

std::vector<std::uint8_t> pixels_of(const CapturedFrame& frame) {
  return winsim::ReadTexturePixels(frame.texture.Get());
}

}  // namespace quorv::capture
