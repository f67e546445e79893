// Device add as Plug and Play runs it: a framework call that fails makes the add fail with its status,
// and the framework deletes whatever device the driver had already created.

#include <platform/sim/call_script.h>

#include "sample_driver_fixture.h"

namespace {

struct FailedAdd {
  const char* call;
  NTSTATUS status;
  std::vector<std::string> events;
};

class DeviceAddTest : public testing::TestWithParam<FailedAdd> {
 protected:
  void SetUp() override {
    ASSERT_EQ(winsim::kmdf::StartDriver(kmdf_test::kService, DriverEntry), STATUS_SUCCESS);
    sample_probe::TakeEvents();
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    winsim::kmdf::StopDriver(kmdf_test::kService);
    sample_probe::TakeEvents();
  }
};

TEST_P(DeviceAddTest, AFailingFrameworkCallLeavesNoDevice) {
  winsim::FailCall(GetParam().call, static_cast<std::uint32_t>(GetParam().status));
  EXPECT_EQ(winsim::kmdf::AddDevice(kmdf_test::kService, {sample_probe::kSequentialHardwareId}),
            GetParam().status);
  EXPECT_EQ(sample_probe::TakeEvents(), GetParam().events);
  EXPECT_TRUE(winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_SAMPLE).empty());
  EXPECT_EQ(
      CreateFileW(SAMPLE_USER_LINK, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Once the call works again, the same driver adds its device.
  EXPECT_EQ(winsim::kmdf::AddDevice(kmdf_test::kService, {sample_probe::kSequentialHardwareId}),
            STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DeviceAddTest,
    testing::Values(FailedAdd{"WdfFdoInitQueryProperty", STATUS_UNSUCCESSFUL, {}},
                    FailedAdd{"WdfDeviceCreate", STATUS_INSUFFICIENT_RESOURCES, {}},
                    FailedAdd{
                        "WdfDeviceCreateSymbolicLink", STATUS_OBJECT_NAME_COLLISION, {"device cleanup"}},
                    FailedAdd{"WdfIoQueueCreate", STATUS_INSUFFICIENT_RESOURCES, {"device cleanup"}}),
    [](const auto& test) { return std::string(test.param.call); });

}  // namespace
