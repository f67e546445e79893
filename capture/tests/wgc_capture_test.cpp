// The capture loop, turn by turn: pacing, newest-frame choice, a full and a closed channel, recreation
// after a failed acquisition, and stopping.

#include <platform/sim/call_script.h>
#include <platform/sim/winrt_control.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "test_support/log_capture.h"
#include "wgc_capture_run.h"
#include "wgc_test_world.h"

namespace quorv::capture {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

using WgcCapture = WgcCaptureTest;

// Picture 1 is sent and stays unread in the channel; picture 2, taken from the pool, waits behind it.
void fill_channel_and_leave_picture_two_pending(CaptureRun& run) {
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  winsim::AdvanceScreen();
  ASSERT_TRUE(run.clock().step());
  winsim::AdvanceScreen();
  ASSERT_TRUE(run.clock().step());
}

TEST_F(WgcCapture, FramesCarryTheSentCountAsTimeAtTheRate) {
  CaptureRun run;
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  for (const std::int64_t timestamp : {0, 166666, 333333}) {
    const auto frame = run.show_picture_and_take_frame();
    ASSERT_TRUE(frame) << "timestamp " << timestamp;
    EXPECT_EQ(frame->timestamp, timestamp);
    EXPECT_EQ(frame->duration, 166666u);
    EXPECT_EQ(frame->format, static_cast<std::uint32_t>(DXGI_FORMAT_B8G8R8A8_UNORM));
  }
  EXPECT_TRUE(run.stop());
}

TEST_F(WgcCapture, AFrameWaitsForItsSlotAndGoesOnTheFirstTurnInIt) {
  CaptureRun run;
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  ASSERT_TRUE(run.show_picture_and_take_frame());
  winsim::AdvanceScreen();
  const auto second_slot = CaptureRun::kStart + std::chrono::nanoseconds(16'666'666);
  PaceClock::time_point before = run.clock().now();
  for (int turn = 0; turn < 100 && !run.frames().try_recv(); ++turn) {
    before = run.clock().now();
    ASSERT_TRUE(run.clock().step());
  }
  EXPECT_GE(run.clock().now(), second_slot);
  EXPECT_LT(before, second_slot) << "sent a turn late";
}

TEST_F(WgcCapture, OnlyTheNewestOfWaitingFramesIsSent) {
  CaptureRun run;
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  winsim::AdvanceScreen(3);
  const auto frame = run.step_until_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(pixels_of(*frame), primary_picture(3));
  EXPECT_EQ(frame->timestamp, 0);
}

TEST_F(WgcCapture, AFullChannelKeepsTheNewestFramePending) {
  CaptureRun run;
  ASSERT_NO_FATAL_FAILURE(fill_channel_and_leave_picture_two_pending(run));
  // Many slots pass while the encoder does not take the first frame.
  for (int turn = 0; turn < 60; ++turn) ASSERT_TRUE(run.clock().step());
  auto first = run.frames().try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(pixels_of(*first), primary_picture(1));
  EXPECT_FALSE(run.frames().try_recv());
  // The encoder lets the first frame go; its buffer shows picture 3, which replaces the pending one.
  first.reset();
  const auto next = run.show_picture_and_take_frame();
  ASSERT_TRUE(next);
  EXPECT_EQ(pixels_of(*next), primary_picture(3));
  EXPECT_EQ(next->timestamp, 166666);
}

struct AcquisitionCase {
  const char* name;
  const char* operation;
  HRESULT code;
  const char* warning;  // empty: the code only means that no frame is waiting
};

void PrintTo(const AcquisitionCase& c, std::ostream* out) {
  *out << c.name;
}

class WgcAcquisition : public WgcCaptureTest, public ::testing::WithParamInterface<AcquisitionCase> {};

TEST_P(WgcAcquisition, AFailureRecreatesTheCaptureWithOneWarning) {
  const AcquisitionCase& c = GetParam();
  testing_support::LogCapture log;
  CaptureRun run;
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  winsim::FailCall(c.operation, static_cast<std::uint32_t>(c.code));
  winsim::AdvanceScreen();  // a frame for the calls on frames to fail on
  for (int turn = 0; turn < 5; ++turn) ASSERT_TRUE(run.clock().step());
  const std::string text = log.text();
  const bool recreates = *c.warning != '\0';
  EXPECT_EQ(count_of(text, "WGC capture started for monitor="), recreates ? 2u : 1u) << text;
  EXPECT_EQ(count_of(text, "WGC frame acquisition failed"), recreates ? 1u : 0u) << text;
  if (recreates) {
    EXPECT_THAT(text,
                HasSubstr(std::string("[quorv_capture::windows::capture::wgc] [warning] ") + c.warning));
    EXPECT_THAT(text, HasSubstr("), recreating session\n"));
  }
  EXPECT_EQ(winsim::CountLiveCaptureObjects().sessions, 1);
  // Either the first picture came through, or the new capture shows its own first one.
  const auto frame = run.show_picture_and_take_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(pixels_of(*frame), primary_picture(1));
  EXPECT_EQ(frame->timestamp, 0);
  EXPECT_TRUE(run.stop());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WgcAcquisition,
    ::testing::Values(
        AcquisitionCase{
            "TryGetNextFrame", "IDirect3D11CaptureFramePool::TryGetNextFrame", E_ACCESSDENIED,
            "WGC frame acquisition failed (code=0x80070005, error=WGC TryGetNextFrame() failed: "},
        AcquisitionCase{"Surface", "IDirect3D11CaptureFrame::get_Surface", E_FAIL,
                        "WGC frame acquisition failed (code=0x80004005, error=WGC frame.Surface() failed: "},
        AcquisitionCase{"GetInterface", "IDirect3DDxgiInterfaceAccess::GetInterface", E_NOINTERFACE,
                        "WGC frame acquisition failed (code=0x80004002, error=WGC GetInterface() failed: "},
        AcquisitionCase{"EmptyPoolBounds", "IDirect3D11CaptureFramePool::TryGetNextFrame", E_BOUNDS, ""},
        AcquisitionCase{"EmptyPoolTimeout", "IDirect3D11CaptureFramePool::TryGetNextFrame",
                        DXGI_ERROR_WAIT_TIMEOUT, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WgcCapture, APendingFrameSurvivesTheRecreation) {
  CaptureRun run;
  ASSERT_NO_FATAL_FAILURE(fill_channel_and_leave_picture_two_pending(run));
  winsim::FailNextFrameAcquisitions(1, E_FAIL);
  for (int turn = 0; turn < 3; ++turn) ASSERT_TRUE(run.clock().step());
  ASSERT_TRUE(run.frames().try_recv());
  const auto next = run.step_until_frame();
  ASSERT_TRUE(next);
  EXPECT_EQ(pixels_of(*next), primary_picture(2));
  EXPECT_EQ(next->timestamp, 166666);
}

TEST_F(WgcCapture, HdrCapturesHalfFloatFrames) {
  CaptureRun run({.hdr = true});
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  const auto frame = run.show_picture_and_take_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->format, static_cast<std::uint32_t>(DXGI_FORMAT_R16G16B16A16_FLOAT));
  D3D11_TEXTURE2D_DESC desc{};
  frame->texture->GetDesc(&desc);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
  EXPECT_EQ(pixels_of(*frame), primary_picture(1, true));
}

TEST_F(WgcCapture, EndsWithinATurnOfTheStop) {
  testing_support::LogCapture log;
  CaptureRun run;
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  ASSERT_TRUE(run.show_picture_and_take_frame());
  // The frame sent is kept by the test; the thread must still end and release its own.
  EXPECT_TRUE(run.stop());
  EXPECT_THAT(log.text(),
              HasSubstr("[quorv_capture::windows::capture::wgc] [info] WGC frame collection finished\n"));
}

TEST_F(WgcCapture, AClosedChannelEndsTheThreadWithSuccess) {
  testing_support::LogCapture log;
  CaptureRun run;
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  run.drop_receiver();
  winsim::AdvanceScreen();
  EXPECT_TRUE(run.result());
  EXPECT_THAT(
      log.text(),
      HasSubstr("[quorv_capture::windows::capture::wgc] [warning] WGC channel closed during frame send\n"));
}

}  // namespace
}  // namespace quorv::capture
