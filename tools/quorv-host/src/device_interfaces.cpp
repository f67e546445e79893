#include "device_interfaces.h"

#include <cstdint>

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

std::expected<WideString, Error> interface_path(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interface_data) {
  // The first call only measures; it fails with ERROR_INSUFFICIENT_BUFFER by design.
  DWORD size = 0;
  SetupDiGetDeviceInterfaceDetailW(set, &interface_data, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
    return std::unexpected(last_win32_error().context("SetupDiGetDeviceInterfaceDetailW failed"));
  std::vector<std::uint8_t> storage(size);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (auto got =
          check_win32(SetupDiGetDeviceInterfaceDetailW(set, &interface_data, detail, size, nullptr, nullptr),
                      "SetupDiGetDeviceInterfaceDetailW");
      !got) {
    return std::unexpected(got.error());
  }
  return WideString(detail->DevicePath);
}

}  // namespace

std::expected<std::vector<WideString>, Error> present_device_interfaces(const GUID& interface_class) {
  DeviceInfoList set(
      SetupDiGetClassDevsW(&interface_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (set.get() == INVALID_HANDLE_VALUE)
    return std::unexpected(last_win32_error().context("SetupDiGetClassDevsW failed"));
  std::vector<WideString> paths;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof(interface_data);
    if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &interface_class, index, &interface_data)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) return paths;
      return std::unexpected(last_win32_error().context("SetupDiEnumDeviceInterfaces failed"));
    }
    auto path = interface_path(set.get(), interface_data);
    if (!path) return std::unexpected(path.error());
    paths.push_back(std::move(*path));
  }
}

}  // namespace quorv::host
