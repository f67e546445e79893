// The whole round trip with the class driver stand-in on a pad: its start-up, the host's reports arriving
// once each, and its LED and rumble commands read back by the host.

#include <gtest/gtest.h>
#include <platform/sim/kmdf_xusb_class_driver.h>

#include <chrono>

#include "pad_fixture.h"

namespace gamepad_test {
namespace {

using namespace std::chrono_literals;

class ClassDriverTest : public PadTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PadTest::SetUp();
    class_driver_ = std::make_unique<winsim::kmdf::XusbClassDriver>(
        pad_, winsim::kmdf::XusbClassDriverOptions{GetParam()});
    ASSERT_EQ(class_driver_->Start(), STATUS_SUCCESS);
  }
  void TearDown() override {
    class_driver_.reset();
    PadTest::TearDown();
  }
  std::unique_ptr<winsim::kmdf::XusbClassDriver> class_driver_;
};

TEST_P(ClassDriverTest, StartsThePadThroughItsWholeStartup) {
  EXPECT_EQ(class_driver_->DeviceDescriptor().size(), 18u);
  EXPECT_EQ(class_driver_->ConfigurationDescriptor().size(), 153u);
  EXPECT_EQ(class_driver_->PortStatus(), 3u);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(class_driver_->PipeHandle(0x81)), kPipe81);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(class_driver_->PipeHandle(0x01)), kPipe01);
  for (const auto& request : class_driver_->Requests()) {
    if (request.status != STATUS_PENDING) {
      EXPECT_EQ(request.status, STATUS_SUCCESS) << request.function;
    }
  }
  ASSERT_TRUE(Eventually([&] { return class_driver_->Messages(0x81).size() == 6; }));
  // The readers run on their own threads: the answers arrive a little after Start returns.
  ASSERT_TRUE(Eventually([&] { return !class_driver_->Messages(0x83).empty(); }));
  const std::vector<std::vector<UCHAR>> parked_endpoint_answer = {{0x05, 0x03, 0x00}};
  EXPECT_EQ(class_driver_->Messages(0x83), parked_endpoint_answer);
  EXPECT_TRUE(Eventually([&] { return class_driver_->Reading(0x81); }));
}

TEST_P(ClassDriverTest, DeliversEachNewReportOnce) {
  const XUSB_REPORT first{0x0010, 1, 2, 3, 4, 5, 6};
  const XUSB_REPORT second{0x0020, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(Report(owner_, first), STATUS_SUCCESS);
  auto report = class_driver_->NextReport(5s);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(std::memcmp(report->data() + 2, &first, sizeof(first)), 0);

  ASSERT_EQ(Report(owner_, first), STATUS_SUCCESS);
  EXPECT_FALSE(class_driver_->NextReport(100ms).has_value());

  ASSERT_EQ(Report(owner_, second), STATUS_SUCCESS);
  report = class_driver_->NextReport(5s);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(std::memcmp(report->data() + 2, &second, sizeof(second)), 0);
}

TEST_P(ClassDriverTest, LedAndRumbleReachTheHost) {
  ASSERT_EQ(class_driver_->SetPlayerLed(2), STATUS_SUCCESS);
  ASSERT_EQ(class_driver_->SetRumble(0x7F, 0xFF), STATUS_SUCCESS);
  const QUORV_XUSB_STATE state = StateOf(GetState(owner_));
  EXPECT_EQ(state.LedSlot, 2);
  EXPECT_EQ(state.LargeMotor, 0x7F);
  EXPECT_EQ(state.SmallMotor, 0xFF);
  EXPECT_EQ(state.OutputSequence, 2u);
}

// Its reads end cancelled, with USBD_STATUS_CANCELED in their URBs; no completion the class driver saw
// contradicts its URB.
TEST_P(ClassDriverTest, UnpluggingEndsItsReadsWithCancelledUrbs) {
  // Until the pad's start-up messages have all arrived, a read waiting at the unplug may still be
  // answered with one of them instead of being cancelled (seen on a loaded machine).
  ASSERT_TRUE(Eventually([&] { return class_driver_->Messages(0x81).size() == 6; }));
  ASSERT_TRUE(Eventually([&] { return !class_driver_->Messages(0x83).empty(); }));
  ASSERT_TRUE(Eventually([&] { return class_driver_->Reading(0x81); }));
  class_driver_->Detach();
  Close(owner_);
  EXPECT_TRUE(Pads().empty());
  EXPECT_FALSE(class_driver_->Reading(0x81));
  // A cancelled read's completion is recorded on the thread that completes it, which may come after the
  // unplug returns (seen under the address sanitizer on a loaded machine).
  const auto cancelled = [&] {
    std::vector<winsim::kmdf::UsbRequestRecord> requests;
    for (const auto& request : class_driver_->Requests()) {
      if (request.status == STATUS_CANCELLED) requests.push_back(request);
    }
    return requests;
  };
  ASSERT_TRUE(Eventually([&] { return !cancelled().empty(); }));
  for (const auto& request : cancelled()) {
    EXPECT_EQ(request.urb_status, USBD_STATUS_CANCELED) << "endpoint " << int{request.endpoint};
  }
  EXPECT_TRUE(class_driver_->InconsistentCompletions().empty());
}

INSTANTIATE_TEST_SUITE_P(Pad, ClassDriverTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "BuffersByMdl" : "BuffersByAddress";
                         });

}  // namespace
}  // namespace gamepad_test
