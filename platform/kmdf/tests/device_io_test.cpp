// User-mode I/O on the sample driver's device: opening it by its names, buffers by transfer method,
// memory objects, reads and writes.

#include <cstring>

#include "sample_driver_fixture.h"

namespace {

using kmdf_test::control;
using DeviceIoTest = kmdf_test::SampleDriverTest;

TEST_F(DeviceIoTest, TheDeviceOpensByItsLinkItsInterfaceAndItsName) {
  // The simulator registered exactly one interface of the sample class, for the root-enumerated
  // device.
  const auto interfaces = winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_SAMPLE);
  ASSERT_EQ(interfaces.size(), 1u);
  EXPECT_TRUE(interfaces[0].starts_with(u"\\\\?\\ROOT#QuorvSample#"));
  // Four names must each open the device: the symbolic link, the interface path, a second link
  // name, and the kernel device name reached through GLOBALROOT.
  for (const std::u16string& path :
       {std::u16string(SAMPLE_USER_LINK), interfaces[0], std::u16string(u"\\\\.\\quorvsample"),
        std::u16string(u"\\\\.\\GLOBALROOT\\Device\\QuorvSample")}) {
    // Narrows each char16_t to a char for the trace, so only ASCII paths read correctly.
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    EXPECT_TRUE(open(path.c_str()).valid());
  }
  // A link that was never created fails as a missing file, not as a device error.
  EXPECT_FALSE(open(TEXT("\\\\.\\QuorvMissing")).valid());
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(DeviceIoTest, BuffersReachTheDriverAsTheirTransferMethodSays) {
  struct Case {
    const char* name;
    DWORD code;
    DWORD input_size, output_size;
    DWORD error, bytes;
  };
  // Per these cases, echo refuses 0 or 2 input bytes and any output shorter than its input. It
  // returns as many bytes as it received: 8 in with 16 out gives 8. METHOD_NEITHER and unknown
  // function codes are both rejected with ERROR_INVALID_FUNCTION. A 2-byte output cannot hold the
  // file serial.
  const Case cases[] = {
      {"buffered, no input", IOCTL_SAMPLE_ECHO, 0, 8, ERROR_INSUFFICIENT_BUFFER, 0},
      {"buffered, short input", IOCTL_SAMPLE_ECHO, 2, 8, ERROR_INSUFFICIENT_BUFFER, 0},
      {"buffered, short output", IOCTL_SAMPLE_ECHO, 4, 2, ERROR_INSUFFICIENT_BUFFER, 0},
      {"buffered, exact", IOCTL_SAMPLE_ECHO, 4, 4, ERROR_SUCCESS, 4},
      {"buffered, larger output", IOCTL_SAMPLE_ECHO, 8, 16, ERROR_SUCCESS, 8},
      {"direct output", IOCTL_SAMPLE_ECHO_OUT_DIRECT, 6, 6, ERROR_SUCCESS, 6},
      {"neither buffered nor direct", IOCTL_SAMPLE_ECHO_NEITHER, 4, 4, ERROR_INVALID_FUNCTION, 0},
      {"unknown code", CTL_CODE(FILE_DEVICE_UNKNOWN, 0x8FF, METHOD_BUFFERED, FILE_ANY_ACCESS), 4, 4,
       ERROR_INVALID_FUNCTION, 0},
      {"serial into 2 bytes", IOCTL_SAMPLE_FILE_SERIAL, 0, 2, ERROR_INSUFFICIENT_BUFFER, 0},
  };
  auto device = open();
  ASSERT_TRUE(device.valid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sixteen input bytes cover the largest size any case passes.
    const UCHAR input[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    UCHAR output[16];
    // The 0xEE fill exposes any byte written past the count the driver reported.
    std::memset(output, 0xEE, sizeof(output));
    const auto result = control(device.get(), c.code, input, c.input_size, output, c.output_size);
    EXPECT_EQ(result.ok, c.error == ERROR_SUCCESS);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.bytes, c.bytes);
    // Only the bytes the driver reported come back.
    EXPECT_EQ(std::memcmp(output, input, result.bytes), 0);
    // Bytes beyond the reported count must keep the fill, which means all 16 on failure.
    for (size_t i = result.bytes; i < sizeof(output); ++i) EXPECT_EQ(output[i], 0xEE) << i;
  }
}

TEST_F(DeviceIoTest, RequestMemoryObjectsCoverTheBuffers) {
  auto device = open();
  const UCHAR input[4] = {1, 2, 3, 4};
  UCHAR output[4] = {};
  const auto result =
      control(device.get(), IOCTL_SAMPLE_REVERSE, input, sizeof(input), output, sizeof(output));
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.bytes, 4u);
  EXPECT_EQ(std::vector<UCHAR>(output, output + 4), (std::vector<UCHAR>{4, 3, 2, 1}));
  // Three input bytes into a four-byte output are refused.
  EXPECT_EQ(control(device.get(), IOCTL_SAMPLE_REVERSE, input, 3, output, sizeof(output)).error,
            ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(DeviceIoTest, ReadsAndWritesGoToTheirCallbacks) {
  auto device = open();
  UCHAR data[5] = {};
  DWORD got = 0;
  // The read callback fills the buffer with 0, 1, 2 and so on, up to the requested length.
  ASSERT_TRUE(ReadFile(device.get(), data, sizeof(data), &got, nullptr));
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(std::vector<UCHAR>(data, data + 5), (std::vector<UCHAR>{0, 1, 2, 3, 4}));
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(device.get(), "abc", 3, &put, nullptr));
  EXPECT_EQ(put, 3u);
  // A write of nothing is completed by the framework without reaching the driver.
  ASSERT_TRUE(WriteFile(device.get(), "", 0, &put, nullptr));
  EXPECT_EQ(put, 0u);
  // The log holds only the open and the 3-byte write. The read adds no entry, and the empty write
  // never reached a callback.
  EXPECT_EQ(sample_probe::TakeEvents(), (std::vector<std::string>{"create 1", "write abc"}));
}

TEST_F(DeviceIoTest, ARequestCarriesItsParametersAndItsFile) {
  auto device = open();
  kmdf_test::IoResult held;
  // DeviceIoControl blocks until the driver completes the held request, so the call runs on its
  // own thread.
  std::thread sender([&] {
    UCHAR input[3] = {};
    UCHAR output[5] = {};
    held = control(device.get(), IOCTL_SAMPLE_HOLD, input, sizeof(input), output, sizeof(output));
  });
  // Waits until the driver has actually parked the request before inspecting it.
  ASSERT_TRUE(kmdf_test::eventually([] { return sample_probe::HeldCount() == 1; }));
  const WDFREQUEST request = sample_probe::FirstHeld();
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  WdfRequestGetParameters(request, &parameters);
  EXPECT_EQ(parameters.Type, WdfRequestTypeDeviceControl);
  EXPECT_EQ(parameters.Parameters.DeviceIoControl.IoControlCode, IOCTL_SAMPLE_HOLD);
  EXPECT_EQ(parameters.Parameters.DeviceIoControl.InputBufferLength, 3u);
  EXPECT_EQ(parameters.Parameters.DeviceIoControl.OutputBufferLength, 5u);
  // The request keeps the file object of the handle it came on, and that file belongs to the
  // sample device.
  EXPECT_EQ(WdfFileObjectGetDevice(WdfRequestGetFileObject(request)), sample_probe::Device());
  // Completes the request with a warning status and 2 bytes of information, which unblocks the
  // sender.
  sample_probe::ReleaseHeld(STATUS_BUFFER_OVERFLOW, 2);
  // Joining before reading held avoids racing with the sender's write to it.
  sender.join();
  // A warning fails the call but still reports the bytes.
  EXPECT_FALSE(held.ok);
  EXPECT_EQ(held.error, ERROR_MORE_DATA);
  EXPECT_EQ(held.bytes, 2u);
}

TEST_F(DeviceIoTest, EveryHandleHasItsOwnFileAndDuplicatesShareIt) {
  auto first = open();
  auto second = open();
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), first.get(), GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  quorv::OwnedHandle third(duplicate);
  // Each file object gets a serial at create, numbered in the order of opening.
  auto serial = [](HANDLE handle) {
    ULONG value = 0;
    const auto result = control(handle, IOCTL_SAMPLE_FILE_SERIAL, nullptr, 0, &value, sizeof(value));
    EXPECT_TRUE(result.ok) << result.error;
    return value;
  };
  EXPECT_EQ(serial(first.get()), 1u);
  EXPECT_EQ(serial(second.get()), 2u);
  // The duplicate shares first's file object, so it reports 1, not 3.
  EXPECT_EQ(serial(third.get()), 1u);
}

}  // namespace
