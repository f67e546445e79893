// Who may open the driver's devices: the host service (here, this process as it is) may open the bus
// and the HID control device; a plain user, played by impersonating the console user, is refused by
// the I/O manager before the driver sees the open.

#include <gtest/gtest.h>
#include <platform/kmdf.h>
#include <platform/owned_handle.h>
#include <platform/sim/kmdf_control.h>
#include <platform/sim/world.h>
#include <platform/win32.h>

#include <string>

#include "driver.h"

namespace gamepad_test {
namespace {

constexpr std::u16string_view kService = u"QuorvGamepad";
constexpr DWORD kConsoleSession = 1;

enum class Device { Bus, HidControl };

struct AccessCase {
  std::string name;
  Device device;
  bool as_console_user;
  DWORD error;  // ERROR_SUCCESS: opened
};

const AccessCase kAccessCases[] = {
    {"ServiceOpensBus", Device::Bus, false, ERROR_SUCCESS},
    {"PlainUserIsRefusedTheBus", Device::Bus, true, ERROR_ACCESS_DENIED},
    {"ServiceOpensHidControlDevice", Device::HidControl, false, ERROR_SUCCESS},
    {"PlainUserIsRefusedTheHidControlDevice", Device::HidControl, true, ERROR_ACCESS_DENIED},
};

class DeviceAccessTest : public testing::TestWithParam<AccessCase> {
 protected:
  void SetUp() override {
    winsim::World world = winsim::DefaultWorld();
    world.console_session = kConsoleSession;
    winsim::SetWorld(world);
    ASSERT_EQ(winsim::kmdf::StartDriver(kService, DriverEntry), STATUS_SUCCESS);
    ASSERT_EQ(winsim::kmdf::AddDevice(kService, {u"ROOT\\QuorvGamepadXusb"}), STATUS_SUCCESS);
    ASSERT_EQ(winsim::kmdf::AddDevice(kService, {u"ROOT\\QuorvGamepadHid"}), STATUS_SUCCESS);
  }
  void TearDown() override {
    winsim::kmdf::StopDriver(kService);
    winsim::SetWorld(winsim::DefaultWorld());
  }
};

TEST_P(DeviceAccessTest, OpenIsCheckedAgainstTheDevicesSecurity) {
  const AccessCase& check = GetParam();
  std::u16string path = u"\\\\.\\QuorvGamepad";
  if (check.device == Device::Bus) {
    const auto paths = winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_QUORV_XUSB_BUS);
    ASSERT_EQ(paths.size(), 1u);
    path = paths.front();
  }
  quorv::OwnedHandle user_token;
  if (check.as_console_user) {
    HANDLE token = nullptr;
    ASSERT_TRUE(WTSQueryUserToken(kConsoleSession, &token));
    user_token = quorv::OwnedHandle(token);
    ASSERT_TRUE(ImpersonateLoggedOnUser(user_token.get()));
  }
  SetLastError(ERROR_SUCCESS);
  quorv::OwnedHandle device(CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ | GENERIC_WRITE,
                                        0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  const DWORD error = device.get() == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (check.as_console_user) RevertToSelf();
  EXPECT_EQ(error, check.error);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceAccessTest, testing::ValuesIn(kAccessCases),
                         [](const testing::TestParamInfo<AccessCase>& test_info) {
                           return test_info.param.name;
                         });

}  // namespace
}  // namespace gamepad_test
