// Driver entry and device add of the USB device driver.

#include "driver.h"

#include "driver.tmh"

NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  // Tracing starts first so the failure below can be logged.
  WPP_INIT_TRACING(DriverObject, RegistryPath);
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, UsbDevEvtDeviceAdd);
  const NTSTATUS status =
      WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_DRIVER, "%s: WdfDriverCreate failed 0x%08X", __func__, status);
    // Tracing started above is stopped on the failure path, since the driver does not load.
    WPP_CLEANUP(DriverObject);
  }
  return status;
}

// Manual dispatch queues hand out nothing by themselves: requests wait in them until retrieved or
// purged, and that is how transfers are parked.
static NTSTATUS UsbDevCreateManualQueue(WDFDEVICE Device, WDFQUEUE* Queue) {
  WDF_IO_QUEUE_CONFIG config;
  WDF_IO_QUEUE_CONFIG_INIT(&config, WdfIoQueueDispatchManual);
  return WdfIoQueueCreate(Device, &config, WDF_NO_OBJECT_ATTRIBUTES, Queue);
}

NTSTATUS UsbDevEvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit) {
  UNREFERENCED_PARAMETER(Driver);
  WdfDeviceInitSetDeviceType(DeviceInit, FILE_DEVICE_USB);
  WDF_OBJECT_ATTRIBUTES deviceAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&deviceAttributes, USBDEV_DEVICE_CONTEXT);
  WDFDEVICE device;
  NTSTATUS status = WdfDeviceCreate(&DeviceInit, &deviceAttributes, &device);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_DRIVER, "%s: WdfDeviceCreate failed 0x%08X", __func__, status);
    return status;
  }
  USBDEV_DEVICE_CONTEXT* context = UsbDevGetDeviceContext(device);
  WDF_OBJECT_ATTRIBUTES lockAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&lockAttributes);
  // Parented to the device so the lock is deleted along with it.
  lockAttributes.ParentObject = device;
  status = WdfSpinLockCreate(&lockAttributes, &context->Lock);
  if (!NT_SUCCESS(status)) return status;
  status = UsbDevCreateManualQueue(device, &context->InputQueue);
  if (!NT_SUCCESS(status)) return status;
  status = UsbDevCreateManualQueue(device, &context->ParkingQueue);
  if (!NT_SUCCESS(status)) return status;

  WDF_IO_QUEUE_CONFIG config;
  // Parallel dispatch lets a new URB be handled while others are parked in the manual queues.
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, WdfIoQueueDispatchParallel);
  config.EvtIoInternalDeviceControl = UsbDevEvtIoInternalDeviceControl;
  status = WdfIoQueueCreate(device, &config, WDF_NO_OBJECT_ATTRIBUTES, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) return status;
  // Published only after every queue exists, so a message queued through the probe can be
  // delivered into InputQueue.
  usbdev_probe::SetDevice(device);
  return STATUS_SUCCESS;
}
