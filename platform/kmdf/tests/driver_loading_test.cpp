// Drivers loaded from their own library, as Windows loads a driver image: the library and the program
// share one stand-in, so the program's CreateFileW reaches the loaded driver's queues.

#include <gtest/gtest.h>
#include <platform/owned_handle.h>
#include <platform/sim/kmdf_control.h>
#include <platform/win32.h>

#include <string>

#include "driver.h"
#include "public.h"

// The path of the sample driver's shared library, in narrow characters.
extern const char* const kSampleDriverLibraryPath;

namespace {

// The service the image is loaded under. StopDriver must be given the same name.
constexpr std::u16string_view kLoadedService = u"QuorvSampleImage";

std::u16string library_path() {
  // Widens byte by byte, so only ASCII paths convert faithfully.
  const std::string path(kSampleDriverLibraryPath);
  return std::u16string(path.begin(), path.end());
}

TEST(DriverLoadingTest, ALoadedDriverServesItsDevice) {
  ASSERT_EQ(winsim::kmdf::LoadDriver(kLoadedService, library_path()), STATUS_SUCCESS);
  // The hardware ID binds a new device to the loaded driver, and that device is what the link
  // opened below reaches.
  ASSERT_EQ(winsim::kmdf::AddDevice(kLoadedService, {sample_probe::kParallelHardwareId}), STATUS_SUCCESS);
  {
    // Scoped so that the handle closes before the driver stops.
    quorv::OwnedHandle device(CreateFileW(SAMPLE_USER_LINK, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(device.valid()) << GetLastError();
    const UCHAR input[4] = {9, 8, 7, 6};
    UCHAR output[4] = {};
    DWORD bytes = 0;
    ASSERT_TRUE(DeviceIoControl(device.get(), IOCTL_SAMPLE_REVERSE, const_cast<UCHAR*>(input), sizeof(input),
                                output, sizeof(output), &bytes, nullptr));
    EXPECT_EQ(bytes, 4u);
    // The input is reversed, so the first output byte is the last input byte, 6.
    EXPECT_EQ(output[0], 6);
  }
  winsim::kmdf::StopDriver(kLoadedService);
  // Stopping the driver removes its device and, with it, the device's interfaces.
  EXPECT_TRUE(winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_SAMPLE).empty());
}

TEST(DriverLoadingTest, ALibraryThatIsNotThereStartsNothing) {
  // A missing library fails the load. With no driver started, AddDevice then reports an invalid
  // device state.
  EXPECT_EQ(winsim::kmdf::LoadDriver(kLoadedService, u"/nonexistent/driver.so"),
            STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(winsim::kmdf::AddDevice(kLoadedService, {sample_probe::kParallelHardwareId}),
            STATUS_INVALID_DEVICE_STATE);
}

}  // namespace
