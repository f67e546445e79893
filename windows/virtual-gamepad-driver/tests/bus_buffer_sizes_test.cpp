// Every input and output length from 0 to one past the largest structure on every control code: the
// status follows the sizes alone, and the driver never reports more bytes than the output holds (ASan
// watches that nothing outside the buffers is read or written).

#include <gtest/gtest.h>

#include "gamepad_bus_fixture.h"

namespace gamepad_test {
namespace {

constexpr size_t kLongest = sizeof(QUORV_XUSB_STATE) + 1;

// A well-formed request for the code, cut or padded to `length` bytes.
std::vector<UCHAR> RequestOfLength(ULONG code, size_t length) {
  std::vector<UCHAR> bytes =
      code == IOCTL_QUORV_XUSB_REPORT ? ReportBytes(XUSB_REPORT{0x1234, 1, 2, 3, 4, 5, 6}) : HeaderBytes();
  bytes.resize(length, 0x5A);
  return bytes;
}

// What a handle that owns a pad gets for these lengths.
NTSTATUS Expected(ULONG code, size_t input, size_t output) {
  switch (code) {
    case IOCTL_QUORV_XUSB_PLUGIN:
      return input < sizeof(QUORV_XUSB_HEADER) ? STATUS_BUFFER_TOO_SMALL : STATUS_DEVICE_BUSY;
    case IOCTL_QUORV_XUSB_REPORT:
      return input < sizeof(QUORV_XUSB_REPORT_REQUEST) ? STATUS_BUFFER_TOO_SMALL : STATUS_SUCCESS;
    default:
      return input < sizeof(QUORV_XUSB_HEADER) || output < sizeof(QUORV_XUSB_STATE) ? STATUS_BUFFER_TOO_SMALL
                                                                                    : STATUS_SUCCESS;
  }
}

TEST_F(GamepadBusTest, EveryBufferLengthOnEveryCode) {
  HANDLE handle = PlugInPad();
  for (ULONG code : {IOCTL_QUORV_XUSB_PLUGIN, IOCTL_QUORV_XUSB_REPORT, IOCTL_QUORV_XUSB_GET_STATE}) {
    for (size_t input = 0; input <= kLongest; ++input) {
      for (size_t output = 0; output <= kLongest; ++output) {
        const ControlResult result = Control(handle, code, RequestOfLength(code, input), output);
        const NTSTATUS expected = Expected(code, input, output);
        ASSERT_EQ(result.status, expected)
            << std::hex << code << std::dec << " in " << input << " out " << output;
        ASSERT_LE(result.information, output);
        ASSERT_EQ(result.information,
                  NT_SUCCESS(expected) && code == IOCTL_QUORV_XUSB_GET_STATE ? sizeof(QUORV_XUSB_STATE) : 0u);
      }
    }
  }
  EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 1);
}

}  // namespace
}  // namespace gamepad_test
