#include "gamepad_bus.h"

#include <cstring>

#include "common/system_error.h"
#include "device_interfaces.h"

// The program's one translation unit that defines the bus's interface class GUID, which public.h declares.
#include <platform/initguid.h>

#include "public.h"

namespace quorv::host {
namespace {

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
  auto paths = present_device_interfaces(GUID_DEVINTERFACE_QUORV_XUSB_BUS);
  if (!paths) return std::unexpected(paths.error().context("no gamepad bus is installed"));
  if (paths->empty()) {
    return std::unexpected(Error("no gamepad bus is installed: no device interface of its class is present"));
  }
  return std::move(paths->front());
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
