// Every output length from empty to one past the largest answer on every I/O control, and every short
// get-string input: the right status, a byte count never above the buffer, and nothing written unless
// the whole answer fits. Buffers are exactly their length, so the sanitizer builds see any overrun.

#include <algorithm>
#include <string>
#include <vector>

#include "mouse_fixture.h"

namespace mouse_test {
namespace {

using winsim::umdf::HidClassDriver;

// The largest answer: the report descriptor.
constexpr size_t kLargestAnswer = 54;

struct SizedControl {
  const char* name;
  ULONG code;
  std::vector<UCHAR> input;
  size_t answer_length;          // 0: the control answers without data
  NTSTATUS status_without_data;  // what a control without data answers
};

const SizedControl kControls[] = {
    {"HidDescriptor", IOCTL_HID_GET_DEVICE_DESCRIPTOR, {}, 9, 0},
    {"ReportDescriptor", IOCTL_HID_GET_REPORT_DESCRIPTOR, {}, 54, 0},
    {"Attributes", IOCTL_HID_GET_DEVICE_ATTRIBUTES, {}, 32, 0},
    {"Manufacturer", IOCTL_HID_GET_STRING, StringRequest(14), 12, 0},
    {"Product", IOCTL_HID_GET_STRING, StringRequest(15), 40, 0},
    {"SerialNumber", IOCTL_HID_GET_STRING, StringRequest(16), 50, 0},
    {"UnknownString", IOCTL_HID_GET_STRING, StringRequest(99), 0, STATUS_INVALID_PARAMETER},
    {"InputReport", IOCTL_UMDF_HID_GET_INPUT_REPORT, {1}, 5, 0},
    {"Activate", IOCTL_HID_ACTIVATE_DEVICE, {}, 0, STATUS_SUCCESS},
    {"Deactivate", IOCTL_HID_DEACTIVATE_DEVICE, {}, 0, STATUS_SUCCESS},
    {"IdleNotification", IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST, {}, 0, STATUS_SUCCESS},
    {"Unknown", IOCTL_HID_WRITE_REPORT, {}, 0, STATUS_NOT_IMPLEMENTED},
};

class BufferSizeTest : public MouseTest, public testing::WithParamInterface<SizedControl> {};

TEST_P(BufferSizeTest, EveryOutputLength) {
  StartMouse();
  const SizedControl& control = GetParam();
  const auto full = Call(control.code, control.input, kLargestAnswer + 1);
  for (size_t length = 0; length <= kLargestAnswer + 1; ++length) {
    SCOPED_TRACE(length);
    const auto result = Call(control.code, control.input, length);
    EXPECT_LE(result.information, length);
    if (control.answer_length == 0) {
      EXPECT_EQ(result.status, control.status_without_data);
      EXPECT_EQ(result.information, 0u);
      EXPECT_EQ(result.output, std::vector<UCHAR>(length, HidClassDriver::kUnwritten));
    } else if (length < control.answer_length) {
      EXPECT_EQ(result.status, STATUS_INVALID_BUFFER_SIZE);
      EXPECT_EQ(result.information, 0u);
      EXPECT_EQ(result.output, std::vector<UCHAR>(length, HidClassDriver::kUnwritten));
    } else {
      EXPECT_EQ(result.status, STATUS_SUCCESS);
      EXPECT_EQ(result.information, control.answer_length);
      // The same answer whatever room it was given.
      EXPECT_TRUE(std::equal(result.output.begin(), result.output.end(), full.output.begin()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryControl, BufferSizeTest, testing::ValuesIn(kControls),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(MouseTest, GetStringNeedsFourInputBytes) {
  StartMouse();
  std::vector<UCHAR> input = StringRequest(HID_STRING_ID_IMANUFACTURER);
  input.push_back(0);
  for (size_t length = 0; length <= input.size(); ++length) {
    SCOPED_TRACE(length);
    const auto result =
        Call(IOCTL_HID_GET_STRING, {input.begin(), input.begin() + static_cast<long>(length)}, 12);
    EXPECT_EQ(result.status, length < 4 ? STATUS_INVALID_BUFFER_SIZE : STATUS_SUCCESS);
    EXPECT_EQ(result.information, length < 4 ? 0u : 12u);
  }
}

}  // namespace
}  // namespace mouse_test
