// Driver entry and device add: their log, the filter mark, each failure with its message, and the driver
// image loaded by service name.

#include <platform/sim/kmdf_control.h>

#include <string>
#include <vector>

#include "mouse_fixture.h"

// Path of the built driver image that MouseImageTest loads under kService.
extern const char* const kMouseDriverLibraryPath;

namespace mouse_test {
namespace {

using Messages = std::vector<std::u16string>;

// A clean start logs exactly three lines in order and marks the device as a filter. Removing the
// device then makes cleanup the last line logged.
TEST_F(MouseTest, StartLogsEachStepAndMarksAFilter) {
  StartMouse();
  EXPECT_EQ(LoggedMessages(),
            (Messages{u"DriverEntry: begin", u"EvtDeviceAdd: begin", u"EvtDeviceAdd: success"}));
  EXPECT_TRUE(winsim::umdf::IsFilterDevice(class_driver_->Device()));
  class_driver_->RemoveDevice();
  EXPECT_EQ(LoggedMessages().back(), u"EvtDeviceCleanup: begin");
}

// operation and nth choose which simulated framework call fails. messages is the whole expected
// log, in order.
struct AddFailure {
  const char* name;
  const char* operation;
  unsigned nth;
  NTSTATUS status;
  Messages messages;
};

// Statuses appear in lowercase hex, as %08lx prints them. A WdfDeviceCreate failure logs no
// cleanup because no device object exists to delete.
const AddFailure kAddFailures[] = {
    {"DriverCreate", "WdfDriverCreate", 1, STATUS_INSUFFICIENT_RESOURCES, {u"DriverEntry: begin"}},
    {"DeviceCreate",
     "WdfDeviceCreate",
     1,
     STATUS_INSUFFICIENT_RESOURCES,
     {u"DriverEntry: begin", u"EvtDeviceAdd: begin",
      u"EvtDeviceAdd: WdfDeviceCreate failed status=0xc000009a"}},
    // A device whose add failed is deleted again, so its cleanup runs.
    {"DefaultQueue",
     "WdfIoQueueCreate",
     1,
     STATUS_NO_MEMORY,
     {u"DriverEntry: begin", u"EvtDeviceAdd: begin", u"EvtDeviceAdd: default queue failed status=0xc0000017",
      u"EvtDeviceCleanup: begin"}},
    {"ReadQueue",
     "WdfIoQueueCreate",
     2,
     STATUS_INVALID_DEVICE_STATE,
     {u"DriverEntry: begin", u"EvtDeviceAdd: begin", u"EvtDeviceAdd: manual queue failed status=0xc0000184",
      u"EvtDeviceCleanup: begin"}},
};

class AddFailureTest : public MouseTest, public testing::WithParamInterface<AddFailure> {};

TEST_P(AddFailureTest, IsLoggedAndReturned) {
  const AddFailure& failure = GetParam();
  // The failure is armed before Start because driver entry and device add both run inside it.
  winsim::FailCall(failure.operation, static_cast<std::uint32_t>(failure.status), {.nth = failure.nth});
  EXPECT_EQ(class_driver_->Start(), failure.status);
  EXPECT_EQ(LoggedMessages(), failure.messages);
  // Start returns the failing status unchanged, and no device is left either in the class driver
  // or under the service.
  EXPECT_EQ(class_driver_->Device(), nullptr);
  EXPECT_TRUE(winsim::kmdf::Devices(kService).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryStep, AddFailureTest, testing::ValuesIn(kAddFailures),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MouseImageTest, LoadsByServiceNameAndAnswers) {
  const std::string narrow(kMouseDriverLibraryPath);
  winsim::umdf::HidClassDriver class_driver({std::u16string(kService),
                                             nullptr,
                                             std::u16string(narrow.begin(), narrow.end()),
                                             {std::u16string(kHardwareId)}});
  ASSERT_EQ(class_driver.Start(), STATUS_SUCCESS);
  EXPECT_EQ(class_driver.String(HID_STRING_ID_IPRODUCT), u"Quorv Virtual Mouse");
  // Report ID 3 is requested, yet the answer is report 1 at rest, because the handler ignores the
  // input.
  EXPECT_EQ(class_driver.Call(IOCTL_UMDF_HID_GET_INPUT_REPORT, {3}, 5).output,
            (std::vector<UCHAR>{0x01, 0x00, 0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace mouse_test
