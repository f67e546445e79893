// The gamepad bus's control interface as any user-mode program can drive it: handles opened and closed,
// pads plugged in, and I/O controls with arbitrary codes, lengths and bytes. The driver must answer each
// without reading or writing outside the buffers (ASan) and never report more bytes than the output
// holds.

#include <fuzzer/FuzzedDataProvider.h>
#include <platform/kmdf.h>
#include <platform/sim/kmdf_control.h>
#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"

namespace {

constexpr std::u16string_view kService = u"QuorvGamepad";
constexpr std::size_t kMostHandles = 6;
constexpr std::size_t kLongestBuffer = 64;

const std::u16string& BusPath() {
  static const std::u16string path = [] {
    if (winsim::kmdf::StartDriver(kService, DriverEntry) != STATUS_SUCCESS) __builtin_trap();
    if (winsim::kmdf::AddDevice(kService, {u"ROOT\\QuorvGamepadXusb"}) != STATUS_SUCCESS) __builtin_trap();
    return winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_QUORV_XUSB_BUS).at(0);
  }();
  return path;
}

ULONG ControlCode(FuzzedDataProvider& input) {
  static constexpr ULONG kCodes[] = {IOCTL_QUORV_XUSB_PLUGIN, IOCTL_QUORV_XUSB_REPORT,
                                     IOCTL_QUORV_XUSB_GET_STATE};
  const auto choice = input.ConsumeIntegralInRange<std::size_t>(0, 3);
  return choice < 3 ? kCodes[choice] : input.ConsumeIntegral<ULONG>();
}

void SendControl(HANDLE handle, FuzzedDataProvider& input) {
  const ULONG code = ControlCode(input);
  std::vector<UCHAR> in =
      input.ConsumeBytes<UCHAR>(input.ConsumeIntegralInRange<std::size_t>(0, kLongestBuffer));
  // A well-formed header half of the time, so the checks past it are reached.
  if (in.size() >= sizeof(QUORV_XUSB_HEADER) && input.ConsumeBool()) {
    const QUORV_XUSB_HEADER header{QUORV_XUSB_VERSION,
                                   code == IOCTL_QUORV_XUSB_REPORT
                                       ? static_cast<ULONG>(sizeof(QUORV_XUSB_REPORT_REQUEST))
                                       : static_cast<ULONG>(sizeof(QUORV_XUSB_HEADER))};
    std::memcpy(in.data(), &header, sizeof(header));
  }
  std::vector<UCHAR> out(input.ConsumeIntegralInRange<std::size_t>(0, kLongestBuffer));
  DWORD returned = 0;
  DeviceIoControl(handle, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                  out.empty() ? nullptr : out.data(), static_cast<DWORD>(out.size()), &returned, nullptr);
  if (returned > out.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string& path = BusPath();
  FuzzedDataProvider input(data, size);
  std::vector<HANDLE> handles;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        if (handles.size() < kMostHandles) {
          HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ | GENERIC_WRITE,
                                      0, nullptr, OPEN_EXISTING, 0, nullptr);
          if (handle != INVALID_HANDLE_VALUE) handles.push_back(handle);
        }
        break;
      case 1:
        if (!handles.empty()) {
          const auto index = input.ConsumeIntegralInRange<std::size_t>(0, handles.size() - 1);
          CloseHandle(handles[index]);
          handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(index));
        }
        break;
      case 2:
        if (!handles.empty()) {
          SendControl(handles[input.ConsumeIntegralInRange<std::size_t>(0, handles.size() - 1)], input);
        }
        break;
      default:
        winsim::kmdf::WaitForPlugAndPlay();
        break;
    }
  }
  // Every input starts from a bus without pads.
  for (HANDLE handle : handles) CloseHandle(handle);
  winsim::kmdf::WaitForPlugAndPlay();
  if (QuorvXusbGetBusContext(winsim::kmdf::Devices(kService).at(0))->PadCount != 0) __builtin_trap();
  return 0;
}
