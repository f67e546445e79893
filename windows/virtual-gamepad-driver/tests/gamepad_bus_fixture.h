#pragma once

// Starts the gamepad driver with its bus device for each test, opens handles on the bus through its
// device interface as the host service does, and sends the control interface's I/O controls overlapped
// (overlapped_control.h).

#include <gtest/gtest.h>
#include <platform/kmdf.h>
#include <platform/sim/call_script.h>
#include <platform/sim/kmdf_control.h>
#include <platform/win32.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver.h"
#include "overlapped_control.h"

namespace gamepad_test {

inline constexpr std::u16string_view kService = u"QuorvGamepad";

inline std::vector<UCHAR> HeaderBytes(ULONG version = QUORV_XUSB_VERSION,
                                      ULONG size = sizeof(QUORV_XUSB_HEADER)) {
  QUORV_XUSB_HEADER header{version, size};
  std::vector<UCHAR> bytes(sizeof(header));
  std::memcpy(bytes.data(), &header, sizeof(header));
  return bytes;
}

inline std::vector<UCHAR> ReportBytes(const XUSB_REPORT& report) {
  QUORV_XUSB_REPORT_REQUEST request{{QUORV_XUSB_VERSION, sizeof(QUORV_XUSB_REPORT_REQUEST)}, report};
  std::vector<UCHAR> bytes(sizeof(request));
  std::memcpy(bytes.data(), &request, sizeof(request));
  return bytes;
}

class GamepadBusTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(winsim::kmdf::StartDriver(kService, DriverEntry), STATUS_SUCCESS);
    ASSERT_EQ(winsim::kmdf::AddDevice(kService, {u"ROOT\\QuorvGamepadXusb"}), STATUS_SUCCESS);
    bus_ = winsim::kmdf::Devices(kService).at(0);
    const auto paths = winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_QUORV_XUSB_BUS);
    ASSERT_EQ(paths.size(), 1u);
    path_ = paths.front();
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    for (HANDLE handle : handles_) CloseHandle(handle);
    winsim::kmdf::StopDriver(kService);
  }

  HANDLE Open() {
    HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(path_.c_str()), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    handles_.push_back(handle);
    return handle;
  }
  void Close(HANDLE handle) {
    std::erase(handles_, handle);
    CloseHandle(handle);
  }

  static NTSTATUS PlugIn(HANDLE handle) {
    return Control(handle, IOCTL_QUORV_XUSB_PLUGIN, HeaderBytes(), 0).status;
  }
  static NTSTATUS Report(HANDLE handle, const XUSB_REPORT& report) {
    return Control(handle, IOCTL_QUORV_XUSB_REPORT, ReportBytes(report), 0).status;
  }
  static ControlResult GetState(HANDLE handle) {
    return Control(handle, IOCTL_QUORV_XUSB_GET_STATE, HeaderBytes(), sizeof(QUORV_XUSB_STATE));
  }
  static QUORV_XUSB_STATE StateOf(const ControlResult& result) {
    QUORV_XUSB_STATE state{};
    std::memcpy(&state, result.output.data(), sizeof(state));
    return state;
  }

  // Plugs a pad in on a new handle and waits until Plug and Play has created it.
  HANDLE PlugInPad() {
    HANDLE handle = Open();
    EXPECT_EQ(PlugIn(handle), STATUS_SUCCESS);
    winsim::kmdf::WaitForPlugAndPlay();
    return handle;
  }

  std::vector<winsim::kmdf::ChildDevice> Pads() {
    winsim::kmdf::WaitForPlugAndPlay();
    return winsim::kmdf::ChildDevices(bus_);
  }

  WDFDEVICE bus_ = nullptr;
  std::u16string path_;
  std::vector<HANDLE> handles_;
};

}  // namespace gamepad_test
