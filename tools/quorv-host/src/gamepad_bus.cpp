#include "gamepad_bus.h"

#include <platform/setupapi.h>

#include <cstring>
#include <vector>

#include "common/system_error.h"
#include "public.h"

namespace quorv::host {
namespace {

// Closes the device information set however the search ends.
class DeviceInfoList {
 public:
  explicit DeviceInfoList(HDEVINFO set) : set_(set) {}
  ~DeviceInfoList() {
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }
  DeviceInfoList(const DeviceInfoList&) = delete;
  DeviceInfoList& operator=(const DeviceInfoList&) = delete;
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

QUORV_XUSB_HEADER header_only() {
  return QUORV_XUSB_HEADER{QUORV_XUSB_VERSION, sizeof(QUORV_XUSB_HEADER)};
}

std::expected<void, Error> control(HANDLE pad, DWORD code, const char* name, const void* input,
                                   DWORD input_size, void* output, DWORD output_size) {
  DWORD returned = 0;
  return check_win32(DeviceIoControl(pad, code, const_cast<void*>(input), input_size, output, output_size,
                                     &returned, nullptr),
                     std::string("DeviceIoControl(") + name + ")");
}

}  // namespace

std::expected<WideString, Error> find_gamepad_bus() {
  DeviceInfoList set(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_QUORV_XUSB_BUS, nullptr, nullptr,
                                          DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (set.get() == INVALID_HANDLE_VALUE)
    return std::unexpected(last_win32_error().context("SetupDiGetClassDevsW failed"));
  SP_DEVICE_INTERFACE_DATA interface_data{};
  interface_data.cbSize = sizeof(interface_data);
  if (auto found = check_win32(SetupDiEnumDeviceInterfaces(
                                   set.get(), nullptr, &GUID_DEVINTERFACE_QUORV_XUSB_BUS, 0, &interface_data),
                               "SetupDiEnumDeviceInterfaces");
      !found) {
    return std::unexpected(found.error().context("no gamepad bus is installed"));
  }
  // The first call only measures; it fails with ERROR_INSUFFICIENT_BUFFER by design.
  DWORD size = 0;
  SetupDiGetDeviceInterfaceDetailW(set.get(), &interface_data, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
    return std::unexpected(last_win32_error().context("SetupDiGetDeviceInterfaceDetailW failed"));
  std::vector<std::uint8_t> storage(size);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (auto got = check_win32(
          SetupDiGetDeviceInterfaceDetailW(set.get(), &interface_data, detail, size, nullptr, nullptr),
          "SetupDiGetDeviceInterfaceDetailW");
      !got) {
    return std::unexpected(got.error());
  }
  return WideString(detail->DevicePath);
}

std::expected<OwnedHandle, Error> open_gamepad_bus(const WideString& path) {
  OwnedHandle handle(
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!handle) return std::unexpected(last_win32_error().context("CreateFileW failed"));
  return handle;
}

std::expected<void, Error> plug_in_gamepad(HANDLE pad) {
  const QUORV_XUSB_HEADER header = header_only();
  return control(pad, IOCTL_QUORV_XUSB_PLUGIN, "IOCTL_QUORV_XUSB_PLUGIN", &header, sizeof(header), nullptr,
                 0);
}

std::expected<void, Error> send_gamepad_report(HANDLE pad, const GamepadReport& report) {
  QUORV_XUSB_REPORT_REQUEST request{};
  request.Header = QUORV_XUSB_HEADER{QUORV_XUSB_VERSION, sizeof(request)};
  request.Report = XUSB_REPORT{report.buttons, report.left_trigger, report.right_trigger, report.left_x,
                               report.left_y,  report.right_x,      report.right_y};
  return control(pad, IOCTL_QUORV_XUSB_REPORT, "IOCTL_QUORV_XUSB_REPORT", &request, sizeof(request), nullptr,
                 0);
}

std::expected<GamepadOutput, Error> read_gamepad_output(HANDLE pad) {
  const QUORV_XUSB_HEADER header = header_only();
  QUORV_XUSB_STATE state{};
  if (auto read = control(pad, IOCTL_QUORV_XUSB_GET_STATE, "IOCTL_QUORV_XUSB_GET_STATE", &header,
                          sizeof(header), &state, sizeof(state));
      !read) {
    return std::unexpected(read.error());
  }
  return GamepadOutput{state.LedSlot, state.OutputSequence, state.LargeMotor, state.SmallMotor};
}

}  // namespace quorv::host
