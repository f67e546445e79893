#pragma once

// The stand-in's "Windows side" for framework drivers: the service control manager starting a driver,
// Plug and Play adding devices to it by hardware ID and processing bus drivers' children, function
// drivers bound to those children, and what the I/O manager knows of device interfaces. Once a driver has a
// device, user-mode code reaches it through CreateFileW on its symbolic link ("\\.\Name") or interface path,
// and DeviceIoControl, ReadFile, WriteFile, CancelIoEx and CloseHandle on that handle run in the driver, in
// this process. System code never includes this header.
//
// Interrupt request levels. Each thread has its own level (KeGetCurrentIrql), PASSIVE_LEVEL to start
// with: the threads of the tests, of Plug and Play and of the queues are system or user threads at
// PASSIVE_LEVEL, as on Windows. Where Windows documents a callback at IRQL <= DISPATCH_LEVEL the
// stand-in runs it at DISPATCH_LEVEL, the worst case a driver must be written for:
//   - the I/O queue callbacks (EvtIoDefault, EvtIoRead, EvtIoWrite, EvtIoDeviceControl,
//     EvtIoInternalDeviceControl, EvtIoCanceledOnQueue) of a queue whose attributes, or whose device's or
//     driver's, do not ask for WdfExecutionLevelPassive; a passive-level queue's run at PASSIVE_LEVEL, and
//     a request sent to one from DISPATCH_LEVEL waits for the queue's own thread;
//   - EvtRequestCancel;
//   - the Virtual HID Framework's EvtVhfAsyncOperation* and EvtVhfReadyForNextReadReport
//     (platform/sim/vhf_control.h);
//   - whatever a driver runs while it holds a spin lock: WdfSpinLockAcquire raises its holder to
//     DISPATCH_LEVEL and WdfSpinLockRelease restores the level it had.
// A completion runs on the thread that completes, at that thread's level, as IoCompleteRequest runs the
// completion routines above it. These run at PASSIVE_LEVEL: EvtDriverDeviceAdd, EvtChildListCreateDevice,
// EvtDeviceFileCreate, EvtFileCleanup, EvtFileClose (also when the last request of a closed handle
// finishes at DISPATCH_LEVEL) and EvtVhfCleanup.
// A call that Windows allows only at a lower level than the caller's ends the process with "framework
// violation: <call> at IRQL <level> (raised by <what raised it>); it runs at <level> only|or below":
// PASSIVE_LEVEL only are WdfWaitLockAcquire without a zero timeout, WdfDriverCreate, WdfDeviceCreate and
// the WdfDeviceInit*/WdfPdoInit* calls, WdfDeviceCreateSymbolicLink, WdfDeviceCreateDeviceInterface,
// WdfDeviceAddQueryInterface, WdfFdoInitQueryProperty, WdfFdoInitSetDefaultChildListConfig,
// WdfIoQueuePurgeSynchronously, RtlUnicodeStringPrintf, VhfCreate, VhfStart and VhfDelete with Wait;
// APC_LEVEL or below are WdfMemoryCreate from paged pool and ExWaitForRundownProtectionRelease. UMDF
// drivers have no IRQL (platform/sim/umdf_control.h).

#include <functional>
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

// Starts the drivers the stand-in world installs (platform/sim/world.h: its drivers, their root devices
// and the XUSB class driver), once per process. The I/O manager calls it before it opens a device path
// and setupapi before it lists interfaces, so a program finds installed devices as on Windows. A driver
// that fails to load or add a device is reported on stderr and skipped.
void StartWorldDrivers();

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

// The devices AddDevice added to the started driver, oldest first.
std::vector<WDFDEVICE> Devices(std::u16string_view service);

// Plug and Play processes a bus driver's child list changes on its own thread, a little after the
// driver reported them: it runs EvtChildListCreateDevice for each child reported present, and removes
// the device of each child reported missing (its queues' waiting requests are cancelled, its cleanup
// callbacks run). Returns once everything reported so far has been processed; while Plug and Play is
// held, once no processing is under way (what is held stays unprocessed).
void WaitForPlugAndPlay();

// Holds Plug and Play's processing of bus relations, as a busy Plug and Play manager would delay it:
// children reported from now on get no device, and missing ones keep theirs, until the last hold is
// released (holds nest). Returns once no processing is under way. Removing a bus device (StopDriver) still
// removes its children at once. Not for Plug and Play's thread (a function driver's callbacks).
void HoldPlugAndPlay();
void ReleasePlugAndPlay();

// A child device as Device Manager shows it. Texts are those of the child's default locale (else its
// first); the capabilities are what the bus driver set over the framework's defaults (WdfUseDefault, -1,
// PowerDeviceMaximum where it set nothing); the bus information is what the parent set for its children.
struct ChildDevice {
  WDFDEVICE device = nullptr;
  std::u16string device_id;
  std::u16string instance_id;
  std::vector<std::u16string> hardware_ids;
  std::vector<std::u16string> compatible_ids;
  std::u16string description;
  std::u16string location;
  LCID default_locale = 0;
  DEVICE_TYPE device_type = 0;
  WDF_DEVICE_PNP_CAPABILITIES pnp_capabilities{};
  WDF_DEVICE_POWER_CAPABILITIES power_capabilities{};
  bool has_bus_information = false;
  PNP_BUS_INFORMATION bus_information{};
};
// The children of the bus device (its default child list) that have a device now, oldest first.
std::vector<ChildDevice> ChildDevices(WDFDEVICE bus);

// What Plug and Play's query-interface request does for another driver: finds the interface the device
// offers under this GUID (a child's query for an interface added with SendQueryToParentStack goes to
// its parent), refuses a request whose size is smaller than the offered table (STATUS_INVALID_PARAMETER)
// or whose version is newer (STATUS_NOT_SUPPORTED), copies the table into *interface, runs the
// provider's EvtDeviceProcessQueryInterfaceRequest (its failure is the answer), then calls
// InterfaceReference(Context). STATUS_NOT_SUPPORTED when the device offers no such interface.
NTSTATUS QueryInterface(WDFDEVICE device, const GUID& interface_type, INTERFACE* interface, USHORT size,
                        USHORT version, PVOID interface_specific_data = nullptr);

// A stand-in function driver: Plug and Play binds it to each child device whose hardware or compatible
// IDs include `id` (compared ignoring case; a hardware ID match ranks first, then earlier IDs first, then
// the earlier registration). `started` runs once the child's device has been created (on Plug and
// Play's thread, or on the registering thread for children started before the registration);
// `removing` runs before that device is deleted, while its queues and handles still work. Neither may
// wait for Plug and Play. Each is told only of devices it was bound to.
void RegisterFunctionDriver(std::u16string_view id, std::function<void(WDFDEVICE)> started,
                            std::function<void(WDFDEVICE)> removing);
// Binds no further devices to the driver registered for `id`; it is not told of the removal of the ones
// it drives.
void UnregisterFunctionDriver(std::u16string_view id);

}  // namespace winsim::kmdf
