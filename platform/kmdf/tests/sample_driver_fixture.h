#pragma once

// Starts the sample driver with one device for each test and opens handles on it the Win32 way.

#include <gtest/gtest.h>
#include <platform/owned_handle.h>
#include <platform/sim/kmdf_control.h>
#include <platform/win32.h>

#include <string>
#include <thread>
#include <vector>

#include "driver.h"
#include "io_helpers.h"
#include "public.h"

namespace kmdf_test {

inline constexpr std::u16string_view kService = u"QuorvSample";

// The device's queues, as the driver made them.
inline WDFQUEUE default_queue() {
  return WdfDeviceGetDefaultQueue(sample_probe::Device());
}

inline WDFQUEUE parking_queue() {
  return SampleGetDeviceContext(sample_probe::Device())->ParkingQueue;
}

// Requests waiting in the parking queue.
inline ULONG parked_count() {
  return counts_of(parking_queue()).waiting;
}

class SampleDriverTest : public testing::Test {
 protected:
  explicit SampleDriverTest(const WCHAR* hardware_id = sample_probe::kSequentialHardwareId)
      : hardware_id_(hardware_id) {}

  void SetUp() override {
    ASSERT_EQ(winsim::kmdf::StartDriver(kService, DriverEntry), STATUS_SUCCESS);
    ASSERT_EQ(winsim::kmdf::AddDevice(kService, {hardware_id_}), STATUS_SUCCESS);
    sample_probe::TakeEvents();
  }
  void TearDown() override { winsim::kmdf::StopDriver(kService); }

  static quorv::OwnedHandle open(const WCHAR* path = SAMPLE_USER_LINK) {
    return quorv::OwnedHandle(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  // Sends an I/O control on another thread, for requests that stay pending.
  static std::thread send_async(HANDLE handle, DWORD code, IoResult& result) {
    return std::thread([handle, code, &result] { result = control(handle, code, nullptr, 0, nullptr, 0); });
  }

 private:
  std::u16string hardware_id_;
};

}  // namespace kmdf_test
