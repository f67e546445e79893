#include "device.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "child_list.h"
#include "device_names.h"
#include "file_object.h"
#include "irql.h"
#include "queue.h"
#include "unicode_text.h"

namespace winsim::kmdf::detail {

Device::Device(const WDFDEVICE_INIT& init)
    : Object(ObjectType::Device), driver_(init.driver), settings_(init) {
  WDF_DEVICE_PNP_CAPABILITIES_INIT(&pnp_capabilities);
  WDF_DEVICE_POWER_CAPABILITIES_INIT(&power_capabilities);
}

Queue* Device::queue_for(WDF_REQUEST_TYPE type) const {
  const auto found = dispatch.find(type);
  return found != dispatch.end() ? found->second : default_queue;
}

void Device::on_delete() {
  remove_device_names(this);
}

namespace {

std::u16string interface_path(const Device& device, const GUID& interface_class, PCUNICODE_STRING reference) {
  static std::atomic<unsigned> next_instance{0};
  char text[64];
  std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                interface_class.Data1, interface_class.Data2, interface_class.Data3, interface_class.Data4[0],
                interface_class.Data4[1], interface_class.Data4[2], interface_class.Data4[3],
                interface_class.Data4[4], interface_class.Data4[5], interface_class.Data4[6],
                interface_class.Data4[7]);
  // The device's instance path with '#' for '\': its bus's enumerator and device ID, then its instance.
  std::u16string instance;
  if (device.is_pdo()) {
    instance = device.settings().pdo.device_id + u"#" + device.settings().pdo.instance_id;
    std::replace(instance.begin(), instance.end(), u'\\', u'#');
  } else {
    char number[16];
    std::snprintf(number, sizeof(number), "#%04u", next_instance.fetch_add(1));
    instance = u"ROOT#" + device.driver()->driver_object()->service + ascii_to_utf16(number);
  }
  std::u16string path = u"\\\\?\\" + instance + u"#" + ascii_to_utf16(text);
  if (reference != nullptr && reference->Length != 0) path += u"\\" + text_of(*reference);
  return path;
}

// The user-mode path of a link in the DOS device namespace; empty for any other name.
std::u16string dos_path(std::u16string_view link) {
  for (std::u16string_view prefix :
       {u"\\DosDevices\\Global\\", u"\\DosDevices\\", u"\\??\\", u"\\GLOBAL??\\"}) {
    if (link.size() > prefix.size() && equal_ignoring_case(link.substr(0, prefix.size()), prefix)) {
      return u"\\\\.\\" + std::u16string(link.substr(prefix.size()));
    }
  }
  return {};
}

}  // namespace

}  // namespace winsim::kmdf::detail

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::Device;
using winsim::kmdf::detail::framework_mutex;
using winsim::kmdf::detail::ObjectType;

VOID WdfDeviceInitSetDeviceType(PWDFDEVICE_INIT DeviceInit, DEVICE_TYPE DeviceType) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceInitSetDeviceType");
  DeviceInit->device_type = DeviceType;
}

VOID WdfDeviceInitSetIoType(PWDFDEVICE_INIT DeviceInit, WDF_DEVICE_IO_TYPE IoType) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceInitSetIoType");
  DeviceInit->io_type = IoType;
}

VOID WdfDeviceInitSetExclusive(PWDFDEVICE_INIT DeviceInit, BOOLEAN IsExclusive) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceInitSetExclusive");
  DeviceInit->exclusive = IsExclusive != FALSE;
}

VOID WdfDeviceInitSetFileObjectConfig(PWDFDEVICE_INIT DeviceInit, PWDF_FILEOBJECT_CONFIG FileObjectConfig,
                                      PWDF_OBJECT_ATTRIBUTES FileObjectAttributes) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceInitSetFileObjectConfig");
  if (FileObjectConfig == nullptr || FileObjectConfig->Size != sizeof(WDF_FILEOBJECT_CONFIG)) {
    winsim::kmdf::detail::framework_violation(
        "WdfDeviceInitSetFileObjectConfig without a valid configuration");
  }
  DeviceInit->has_file_config = true;
  DeviceInit->file_config = *FileObjectConfig;
  DeviceInit->has_file_attributes = FileObjectAttributes != nullptr;
  if (FileObjectAttributes != nullptr) DeviceInit->file_attributes = *FileObjectAttributes;
}

NTSTATUS WdfDeviceInitAssignSDDLString(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING SDDLString) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceInitAssignSDDLString");
  if (DeviceInit == nullptr || SDDLString == nullptr || SDDLString->Buffer == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  auto dacl = winsim::kmdf::detail::parse_sddl_dacl(
      std::u16string_view(SDDLString->Buffer, SDDLString->Length / sizeof(WCHAR)));
  if (!dacl) return STATUS_INVALID_PARAMETER;
  DeviceInit->has_security = true;
  DeviceInit->dacl = std::move(*dacl);
  return STATUS_SUCCESS;
}

NTSTATUS WdfDeviceInitAssignName(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING DeviceName) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceInitAssignName");
  DeviceInit->name = DeviceName != nullptr ? winsim::kmdf::detail::text_of(*DeviceName) : std::u16string();
  return STATUS_SUCCESS;
}

NTSTATUS WdfFdoInitQueryProperty(PWDFDEVICE_INIT DeviceInit, DEVICE_REGISTRY_PROPERTY DeviceProperty,
                                 ULONG BufferLength, PVOID PropertyBuffer, PULONG ResultLength) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfFdoInitQueryProperty");
  if (ResultLength == nullptr) return STATUS_INVALID_PARAMETER;
  *ResultLength = 0;
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status("WdfFdoInitQueryProperty", DeviceInit);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  // A child's properties are its bus driver's to set, not to read.
  if (DeviceInit->parent_list != nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  if (DeviceProperty != DevicePropertyHardwareID) return STATUS_OBJECT_NAME_NOT_FOUND;
  // A multi-string: every ID terminated, and one more terminator after the last.
  std::u16string value;
  for (const auto& id : DeviceInit->hardware_ids) value += id + u'\0';
  value += u'\0';
  const auto size = static_cast<ULONG>(value.size() * sizeof(WCHAR));
  *ResultLength = size;
  if (BufferLength < size || PropertyBuffer == nullptr) return STATUS_BUFFER_TOO_SMALL;
  RtlCopyMemory(PropertyBuffer, value.data(), size);
  return STATUS_SUCCESS;
}

NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT* DeviceInit, PWDF_OBJECT_ATTRIBUTES DeviceAttributes,
                         WDFDEVICE* Device) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceCreate");
  if (Device != nullptr) *Device = nullptr;
  if (DeviceInit == nullptr || *DeviceInit == nullptr || Device == nullptr) return STATUS_INVALID_PARAMETER;
  PWDFDEVICE_INIT init = *DeviceInit;
  if (init->created != nullptr) return STATUS_INVALID_DEVICE_STATE;
  if (DeviceAttributes != nullptr && DeviceAttributes->ParentObject != nullptr)
    return STATUS_INVALID_PARAMETER;
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status("WdfDeviceCreate", init);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  // Plug and Play cannot enumerate a child without a device ID.
  if (init->parent_list != nullptr && init->pdo.device_id.empty()) return STATUS_INVALID_DEVICE_STATE;
  NTSTATUS status = STATUS_SUCCESS;
  auto* created = winsim::kmdf::detail::create_object<::winsim::kmdf::detail::Device>(
      DeviceAttributes, init->driver, status, *init);
  if (created == nullptr) return status;
  if (init->has_child_list_config) {
    status = winsim::kmdf::detail::create_default_child_list(created);
    if (!NT_SUCCESS(status)) {
      created->delete_tree();
      return status;
    }
  }
  // A named device is reachable from user mode under "\\.\GLOBALROOT", as on Windows.
  if (!init->name.empty()) {
    status = winsim::kmdf::detail::add_device_path(u"\\\\.\\GLOBALROOT" + init->name, created);
    if (!NT_SUCCESS(status)) {
      created->delete_tree();
      return status;
    }
  }
  init->created = created;
  *DeviceInit = nullptr;
  *Device = created->handle<WDFDEVICE>();
  return STATUS_SUCCESS;
}

NTSTATUS WdfDeviceCreateDeviceInterface(WDFDEVICE Device, const GUID* InterfaceClassGUID,
                                        PCUNICODE_STRING ReferenceString) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceCreateDeviceInterface");
  auto* device =
      as<::winsim::kmdf::detail::Device>(Device, ObjectType::Device, "WdfDeviceCreateDeviceInterface");
  if (InterfaceClassGUID == nullptr) return STATUS_INVALID_PARAMETER;
  if (const NTSTATUS scripted =
          winsim::kmdf::detail::scripted_status("WdfDeviceCreateDeviceInterface", device);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  return winsim::kmdf::detail::add_device_interface(
      *InterfaceClassGUID,
      winsim::kmdf::detail::interface_path(*device, *InterfaceClassGUID, ReferenceString), device);
}

NTSTATUS WdfDeviceCreateSymbolicLink(WDFDEVICE Device, PCUNICODE_STRING SymbolicLinkName) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceCreateSymbolicLink");
  auto* device =
      as<::winsim::kmdf::detail::Device>(Device, ObjectType::Device, "WdfDeviceCreateSymbolicLink");
  if (SymbolicLinkName == nullptr) return STATUS_INVALID_PARAMETER;
  // A link needs a device name to point at.
  if (device->settings().name.empty()) return STATUS_INVALID_DEVICE_REQUEST;
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status("WdfDeviceCreateSymbolicLink", device);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  const auto path = winsim::kmdf::detail::dos_path(winsim::kmdf::detail::text_of(*SymbolicLinkName));
  if (path.empty()) return STATUS_OBJECT_NAME_INVALID;
  return winsim::kmdf::detail::add_device_path(path, device);
}

WDFDRIVER WdfDeviceGetDriver(WDFDEVICE Device) {
  return as<::winsim::kmdf::detail::Device>(Device, ObjectType::Device, "WdfDeviceGetDriver")
      ->driver()
      ->handle<WDFDRIVER>();
}

WDFDEVICE WdfFileObjectGetDevice(WDFFILEOBJECT FileObject) {
  return as<winsim::kmdf::detail::FileObject>(FileObject, ObjectType::FileObject, "WdfFileObjectGetDevice")
      ->device()
      ->handle<WDFDEVICE>();
}
