// The virtual HID control device as any user-mode program can drive it, with Windows' HID class sending
// operations at the same time: handles opened and closed, I/O controls with arbitrary codes, lengths and
// bytes, writes, and get/set feature, output and get-input-report operations on the devices the handles
// created. The driver must answer each without reading or writing outside the buffers (ASan), never
// report more bytes than the output holds, and leave no virtual HID device behind once every handle is
// closed.

#include <fuzzer/FuzzedDataProvider.h>
#include <platform/kmdf.h>
#include <platform/sim/kmdf_control.h>
#include <platform/sim/vhf_control.h>
#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"

namespace {

constexpr std::u16string_view kService = u"QuorvGamepad";
constexpr std::size_t kMostHandles = 4;
constexpr std::size_t kMostPending = 8;
constexpr std::size_t kLongestBuffer = 96;

void StartOnce() {
  static const bool started = [] {
    if (winsim::kmdf::StartDriver(kService, DriverEntry) != STATUS_SUCCESS) __builtin_trap();
    if (winsim::kmdf::AddDevice(kService, {u"ROOT\\QuorvGamepadHid"}) != STATUS_SUCCESS) __builtin_trap();
    return true;
  }();
  (void)started;
}

// A request that may stay pending until its handle is closed; the buffers live as long as it may.
struct Pending {
  OVERLAPPED overlapped{};
  std::vector<UCHAR> input;
  std::vector<UCHAR> output;
};

struct OpenHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::vector<std::unique_ptr<Pending>> pending;
};

void CheckFinished(const Pending& request) {
  if (static_cast<NTSTATUS>(request.overlapped.Internal) != STATUS_PENDING &&
      request.overlapped.InternalHigh > request.output.size()) {
    __builtin_trap();
  }
}

ULONG ControlCode(FuzzedDataProvider& input) {
  static constexpr ULONG kCodes[] = {IOCTL_QUORV_HID_CONFIGURE,
                                     IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR,
                                     IOCTL_QUORV_HID_CREATE,
                                     IOCTL_QUORV_HID_START,
                                     IOCTL_QUORV_HID_GET_OPERATION,
                                     IOCTL_QUORV_HID_COMPLETE_OPERATION,
                                     IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA};
  const auto choice = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kCodes));
  return choice < std::size(kCodes) ? kCodes[choice] : input.ConsumeIntegral<ULONG>();
}

// A well-formed configuration half of the time, so that the checks past it are reached.
void ShapeInput(ULONG code, std::vector<UCHAR>& in, FuzzedDataProvider& input) {
  if (code == IOCTL_QUORV_HID_CONFIGURE && in.size() >= sizeof(QUORV_HID_CONFIG) && input.ConsumeBool()) {
    const QUORV_HID_CONFIG config{
        QUORV_HID_CONFIG_VERSION, input.ConsumeIntegralInRange<ULONG>(0, 15), 1, 2, 3, 0};
    std::memcpy(in.data(), &config, sizeof(config));
  }
}

void SendControl(OpenHandle& open, FuzzedDataProvider& input) {
  if (open.pending.size() >= kMostPending) return;
  auto request = std::make_unique<Pending>();
  const ULONG code = ControlCode(input);
  request->input = input.ConsumeBytes<UCHAR>(input.ConsumeIntegralInRange<std::size_t>(0, kLongestBuffer));
  ShapeInput(code, request->input, input);
  request->output.resize(input.ConsumeIntegralInRange<std::size_t>(0, kLongestBuffer));
  DeviceIoControl(open.handle, code, request->input.empty() ? nullptr : request->input.data(),
                  static_cast<DWORD>(request->input.size()),
                  request->output.empty() ? nullptr : request->output.data(),
                  static_cast<DWORD>(request->output.size()), nullptr, &request->overlapped);
  CheckFinished(*request);
  open.pending.push_back(std::move(request));
}

void SendWrite(OpenHandle& open, FuzzedDataProvider& input) {
  if (open.pending.size() >= kMostPending) return;
  auto request = std::make_unique<Pending>();
  request->input = input.ConsumeBytes<UCHAR>(input.ConsumeIntegralInRange<std::size_t>(0, kLongestBuffer));
  WriteFile(open.handle, request->input.empty() ? nullptr : request->input.data(),
            static_cast<DWORD>(request->input.size()), nullptr, &request->overlapped);
  if (request->overlapped.InternalHigh > request->input.size()) __builtin_trap();
  open.pending.push_back(std::move(request));
}

// Windows' HID class sends an operation to one of the virtual HID devices.
void SendOperation(FuzzedDataProvider& input) {
  const auto devices = winsim::vhf::Devices();
  if (devices.empty()) return;
  const auto& device = devices[input.ConsumeIntegralInRange<std::size_t>(0, devices.size() - 1)];
  const auto type = static_cast<winsim::vhf::OperationType>(input.ConsumeIntegralInRange<int>(0, 3));
  const UCHAR report_id = input.ConsumeIntegral<UCHAR>();
  device->Send(type, report_id,
               input.ConsumeBytes<UCHAR>(input.ConsumeIntegralInRange<std::size_t>(0, kLongestBuffer)));
  if (input.ConsumeBool()) device->SignalReadyForNextReadReport();
}

void Close(std::vector<OpenHandle>& handles, std::size_t index) {
  CloseHandle(handles[index].handle);
  // Closing cancelled every request still waiting in the driver.
  for (const auto& request : handles[index].pending) {
    if (static_cast<NTSTATUS>(request->overlapped.Internal) == STATUS_PENDING) __builtin_trap();
    CheckFinished(*request);
  }
  handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StartOnce();
  FuzzedDataProvider input(data, size);
  std::vector<OpenHandle> handles;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
        if (handles.size() < kMostHandles) {
          HANDLE handle =
              CreateFileW(reinterpret_cast<LPCWSTR>(u"\\\\.\\QuorvGamepad"), GENERIC_READ | GENERIC_WRITE, 0,
                          nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
          if (handle != INVALID_HANDLE_VALUE) handles.push_back({handle, {}});
        }
        break;
      case 1:
        if (!handles.empty())
          Close(handles, input.ConsumeIntegralInRange<std::size_t>(0, handles.size() - 1));
        break;
      case 2:
        if (!handles.empty())
          SendControl(handles[input.ConsumeIntegralInRange<std::size_t>(0, handles.size() - 1)], input);
        break;
      case 3:
        if (!handles.empty())
          SendWrite(handles[input.ConsumeIntegralInRange<std::size_t>(0, handles.size() - 1)], input);
        break;
      default:
        SendOperation(input);
        break;
    }
  }
  while (!handles.empty()) Close(handles, handles.size() - 1);
  if (!winsim::vhf::Devices().empty()) __builtin_trap();
  return 0;
}
