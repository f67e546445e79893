#pragma once

// The stand-in's "Windows side" for framework drivers: the service control manager starting a driver,
// Plug and Play adding devices to it by hardware ID, and what the I/O manager knows of device
// interfaces. Once a driver has a device, user-mode code reaches it through CreateFileW on its symbolic
// link ("\\.\Name") or interface path, and DeviceIoControl, ReadFile, WriteFile, CancelIoEx and
// CloseHandle on that handle run in the driver, in this process. System code never includes this header.

#include <string>
#include <string_view>
#include <vector>

#include "platform/kmdf.h"

namespace winsim::kmdf {

// Starts a driver whose DriverEntry is linked into this program under the service name (which its
// registry path "\Registry\Machine\System\CurrentControlSet\Services\<service>" ends with). Returns what
// DriverEntry returned; a failed driver is not started.
NTSTATUS StartDriver(std::u16string_view service, PDRIVER_INITIALIZE driver_entry);
// Loads the driver's library (a shared library built from the driver's sources) and starts it through
// its exported DriverEntry. STATUS_OBJECT_NAME_NOT_FOUND for a library that is not there or lacks it.
NTSTATUS LoadDriver(std::u16string_view service, std::u16string_view library_path);

// Plug and Play found a device with these hardware IDs for the started driver: runs its
// EvtDriverDeviceAdd and returns what that returned. A device whose add failed is deleted again.
NTSTATUS AddDevice(std::u16string_view service, const std::vector<std::u16string>& hardware_ids);

// Removes the driver's devices (their objects, queues and files are deleted, requests still waiting in
// queues are cancelled), calls EvtDriverUnload and deletes the driver object, then unloads its library
// if LoadDriver loaded it.
void StopDriver(std::u16string_view service);

// The paths of the interfaces of this class that devices have registered, oldest first; what
// CM_Get_Device_Interface_List would list.
std::vector<std::u16string> DeviceInterfacePaths(const GUID& interface_class);

}  // namespace winsim::kmdf
