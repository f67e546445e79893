// The set-up controls and the preconditions of every control, as sequences of requests on one fresh
// handle: each step's status shows which check comes first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vhid_fixture.h"

namespace gamepad_test {
namespace {

struct Step {
  ULONG code;
  std::vector<UCHAR> input;
  NTSTATUS status;
};

struct Sequence {
  std::string name;
  std::vector<Step> steps;
};

const std::vector<UCHAR> kNone;
const std::vector<UCHAR> kPopAtDepthZero = {0xB4};

std::vector<UCHAR> Cut(std::vector<UCHAR> bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

constexpr ULONG kConfigure = IOCTL_QUORV_HID_CONFIGURE;
constexpr ULONG kDescribe = IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR;
constexpr ULONG kCreate = IOCTL_QUORV_HID_CREATE;
constexpr ULONG kStart = IOCTL_QUORV_HID_START;
constexpr ULONG kGet = IOCTL_QUORV_HID_GET_OPERATION;
constexpr ULONG kComplete = IOCTL_QUORV_HID_COMPLETE_OPERATION;
constexpr ULONG kCompleteData = IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA;

const Sequence kSequences[] = {
    {"ConfigureChecksSizeThenVersionThenFlags",
     {{kConfigure, Cut(ConfigBytes(0), 15), STATUS_BUFFER_TOO_SMALL},
      {kConfigure, ConfigBytes(0x10, 2), STATUS_REVISION_MISMATCH},
      {kConfigure, ConfigBytes(0x10), STATUS_NOT_SUPPORTED},
      {kConfigure, ConfigBytes(0x80000000), STATUS_NOT_SUPPORTED},
      {kConfigure, ConfigBytes(QUORV_HID_FLAGS_ALL), STATUS_SUCCESS},
      {kConfigure, Cut(ConfigBytes(0), 3), STATUS_INVALID_DEVICE_STATE}}},
    {"ConfigureAcceptsLongerInput",
     {{kConfigure,
       [] {
         auto bytes = ConfigBytes(0);
         bytes.resize(40, 0xEE);
         return bytes;
       }(),
       STATUS_SUCCESS}}},
    {"DescriptorChecks",
     {{kDescribe, kNone, STATUS_BUFFER_TOO_SMALL},
      {kDescribe, std::vector<UCHAR>(65536, 0), STATUS_INVALID_PARAMETER},
      {kDescribe, kPopAtDepthZero, STATUS_INVALID_PARAMETER},
      {kDescribe, {0x86, 0x00, 0x01}, STATUS_INVALID_PARAMETER},
      {kDescribe, std::vector<UCHAR>(65535, 0), STATUS_SUCCESS},
      {kDescribe, kMouseDescriptor, STATUS_INVALID_DEVICE_STATE}}},
    {"CreateNeedsConfigurationAndDescriptor",
     {{kCreate, kNone, STATUS_INVALID_DEVICE_STATE},
      {kConfigure, ConfigBytes(0), STATUS_SUCCESS},
      {kCreate, kNone, STATUS_INVALID_DEVICE_STATE},
      {kDescribe, kPopAtDepthZero, STATUS_INVALID_PARAMETER},
      {kCreate, kNone, STATUS_INVALID_DEVICE_STATE},
      {kDescribe, kMouseDescriptor, STATUS_SUCCESS},
      {kCreate, kNone, STATUS_SUCCESS},
      {kCreate, kNone, STATUS_INVALID_DEVICE_STATE}}},
    {"DescriptorFirstThenConfigure",
     {{kDescribe, kMouseDescriptor, STATUS_SUCCESS},
      {kCreate, kNone, STATUS_INVALID_DEVICE_STATE},
      {kConfigure, ConfigBytes(0), STATUS_SUCCESS},
      {kCreate, kNone, STATUS_SUCCESS}}},
    {"CreatedDeviceIsFixed",
     {{kConfigure, ConfigBytes(0), STATUS_SUCCESS},
      {kDescribe, kMouseDescriptor, STATUS_SUCCESS},
      {kCreate, kNone, STATUS_SUCCESS},
      {kConfigure, Cut(ConfigBytes(0), 0), STATUS_INVALID_DEVICE_STATE},
      {kDescribe, kNone, STATUS_INVALID_DEVICE_STATE},
      {kStart, kNone, STATUS_SUCCESS},
      {kStart, kNone, STATUS_INVALID_DEVICE_STATE}}},
    {"OperationControlsNeedDevice",
     {{kStart, kNone, STATUS_INVALID_DEVICE_STATE},
      {kGet, kNone, STATUS_INVALID_DEVICE_STATE},
      {kComplete, kNone, STATUS_INVALID_DEVICE_STATE},
      {kCompleteData, kNone, STATUS_INVALID_DEVICE_STATE},
      {kConfigure, ConfigBytes(0), STATUS_SUCCESS},
      {kDescribe, kMouseDescriptor, STATUS_SUCCESS},
      {kGet, kNone, STATUS_INVALID_DEVICE_STATE},
      {kCreate, kNone, STATUS_SUCCESS},
      {kComplete, Cut(CompletionBytes(1, 0), 7), STATUS_BUFFER_TOO_SMALL},
      {kComplete, CompletionBytes(0x80000001, 0), STATUS_NOT_FOUND},
      {kComplete, CompletionBytes(0, 0), STATUS_NOT_FOUND},
      {kCompleteData, Cut(CompletionDataBytes(1, 0, {}), 11), STATUS_BUFFER_TOO_SMALL},
      {kCompleteData, CompletionDataBytes(1, 0, {1, 2}, 3), STATUS_BUFFER_TOO_SMALL},
      {kCompleteData, CompletionDataBytes(1, 0, {1, 2}, 0xFFFFFFFF), STATUS_BUFFER_TOO_SMALL},
      {kCompleteData, CompletionDataBytes(1, 0, {1, 2}), STATUS_NOT_FOUND}}},
    {"UnknownCodes",
     {{0x0022A01C, kNone, STATUS_INVALID_DEVICE_REQUEST},
      {0x0022A000 | 0x3, kNone, STATUS_INVALID_DEVICE_REQUEST},
      {IOCTL_QUORV_XUSB_PLUGIN, kNone, STATUS_INVALID_DEVICE_REQUEST}}},
};

class VhidControlSequenceTest : public VhidTest, public testing::WithParamInterface<Sequence> {};

TEST_P(VhidControlSequenceTest, EachStepAnswersAsListed) {
  HANDLE handle = Open();
  for (size_t index = 0; index < GetParam().steps.size(); ++index) {
    const Step& step = GetParam().steps[index];
    const ControlResult result = Control(handle, step.code, step.input, 0);
    EXPECT_EQ(result.status, step.status) << "step " << index;
    EXPECT_EQ(result.information, 0u) << "step " << index;
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, VhidControlSequenceTest, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<Sequence>& test_info) {
                           return test_info.param.name;
                         });

TEST_F(VhidTest, ConfigurationReachesVhf) {
  HANDLE handle = Open();
  const auto device =
      CreateDevice(handle, QUORV_HID_FLAG_GET_FEATURE | QUORV_HID_FLAG_WRITE_REPORT, kMouseDescriptor);
  ASSERT_NE(device, nullptr);
  const VHF_CONFIG config = device->Config();
  EXPECT_EQ(config.Size, sizeof(VHF_CONFIG));
  EXPECT_EQ(config.VendorID, 0x1234);
  EXPECT_EQ(config.ProductID, 0x5678);
  EXPECT_EQ(config.VersionNumber, 0x0102);
  EXPECT_EQ(config.DeviceObject, WdfDeviceWdmGetDeviceObject(winsim::kmdf::Devices(kVhidService).at(0)));
  EXPECT_EQ(config.OperationContextSize, 0u);
  EXPECT_EQ(config.InstanceIDLength, 0);
  EXPECT_EQ(config.HardwareIDsLength, 0);
  EXPECT_NE(config.EvtVhfAsyncOperationGetFeature, nullptr);
  EXPECT_EQ(config.EvtVhfAsyncOperationSetFeature, nullptr);
  EXPECT_NE(config.EvtVhfAsyncOperationWriteReport, nullptr);
  EXPECT_EQ(config.EvtVhfAsyncOperationGetInputReport, nullptr);
  EXPECT_EQ(config.EvtVhfReadyForNextReadReport, nullptr);
  EXPECT_EQ(device->ReportDescriptor(), kMouseDescriptor);
  EXPECT_TRUE(device->Started());
}

// VhfCreate's and VhfStart's failures are the controls' answers; a failed create leaves the handle able
// to try again. A device VhfStart has not started takes no input report: the write is refused before it
// reaches VHF, which must never see one for such a device.
TEST_F(VhidTest, VhfFailuresAreAnsweredAndAnUnstartedDeviceTakesNoWrite) {
  HANDLE handle = Open();
  ASSERT_EQ(Control(handle, IOCTL_QUORV_HID_CONFIGURE, ConfigBytes(0), 0).status, STATUS_SUCCESS);
  ASSERT_EQ(Control(handle, IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR, kMouseDescriptor, 0).status,
            STATUS_SUCCESS);
  winsim::FailCall("VhfCreate", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  EXPECT_EQ(Control(handle, IOCTL_QUORV_HID_CREATE, {}, 0).status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(Control(handle, IOCTL_QUORV_HID_START, {}, 0).status, STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(Control(handle, IOCTL_QUORV_HID_CREATE, {}, 0).status, STATUS_SUCCESS);
  DWORD written = 0;
  EXPECT_EQ(Write(handle, {1, 2, 3, 4}, &written), STATUS_INVALID_DEVICE_STATE);
  winsim::FailCall("VhfStart", static_cast<std::uint32_t>(STATUS_UNSUCCESSFUL));
  EXPECT_EQ(Control(handle, IOCTL_QUORV_HID_START, {}, 0).status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Write(handle, {1, 2, 3, 4}, &written), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(Control(handle, IOCTL_QUORV_HID_START, {}, 0).status, STATUS_SUCCESS);
  EXPECT_EQ(Write(handle, {1, 2, 3, 4}, &written), STATUS_SUCCESS);
}

// Each handle owns its own device; closing one removes only its device.
TEST_F(VhidTest, HandlesOwnSeparateDevices) {
  HANDLE first = Open();
  HANDLE second = Open();
  const auto first_device = CreateDevice(first, 0, kMouseDescriptor);
  const auto second_device = CreateDevice(second, 0, kGamepadDescriptor);
  ASSERT_NE(first_device, nullptr);
  ASSERT_NE(second_device, nullptr);
  EXPECT_NE(first_device->Handle(), second_device->Handle());
  Close(first);
  EXPECT_TRUE(first_device->Deleted());
  EXPECT_FALSE(second_device->Deleted());
  const auto live = winsim::vhf::Devices();
  EXPECT_EQ(std::count(live.begin(), live.end(), first_device), 0);
  EXPECT_EQ(std::count(live.begin(), live.end(), second_device), 1);
}

}  // namespace
}  // namespace gamepad_test
