// Driver entry, device add and device cleanup.

#include "driver.h"

// The log line is written before WdfDriverCreate, so even a driver-creation failure leaves
// "DriverEntry: begin" behind; on success the framework later calls QuorvMouseEvtDeviceAdd for
// each device.
NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  QuorvMouseLog(TEXT("DriverEntry: begin"));
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, QuorvMouseEvtDeviceAdd);
  return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

// Builds the device in a fixed order: the device and its context, then the default queue, then the
// manual read queue. Each failure is logged with its status and returned as is.
NTSTATUS QuorvMouseEvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit) {
  UNREFERENCED_PARAMETER(Driver);
  QuorvMouseLog(TEXT("EvtDeviceAdd: begin"));

  // A UMDF HID minidriver is a filter above the kernel's pass-through driver, which talks to the HID
  // class driver on its behalf.
  WdfFdoInitSetFilter(DeviceInit);

  WDF_OBJECT_ATTRIBUTES deviceAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&deviceAttributes, QUORV_MOUSE_DEVICE_CONTEXT);
  // Runs whenever the device object is deleted, including when an add fails after WdfDeviceCreate
  // succeeded.
  deviceAttributes.EvtCleanupCallback = QuorvMouseEvtDeviceCleanup;
  WDFDEVICE device;
  NTSTATUS status = WdfDeviceCreate(&DeviceInit, &deviceAttributes, &device);
  if (!NT_SUCCESS(status)) {
    QuorvMouseLog(TEXT("EvtDeviceAdd: WdfDeviceCreate failed status=0x%08lx"), status);
    return status;
  }

  QUORV_MOUSE_DEVICE_CONTEXT* deviceContext = QuorvMouseGetDeviceContext(device);
  deviceContext->Device = device;
  // The descriptor and attributes are copied by value, while ReportDescriptor only points at the
  // constant table. The control handler takes that table's length from HidDescriptor's
  // wReportLength, which is 54.
  deviceContext->DeviceAttributes = kQuorvMouseDeviceAttributes;
  deviceContext->HidDescriptor = kQuorvMouseHidDescriptor;
  deviceContext->ReportDescriptor = kQuorvMouseReportDescriptor;

  WDF_IO_QUEUE_CONFIG queueConfig;
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&queueConfig, WdfIoQueueDispatchParallel);
  queueConfig.EvtIoDeviceControl = QuorvMouseEvtIoDeviceControl;
  WDF_OBJECT_ATTRIBUTES queueAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&queueAttributes, QUORV_MOUSE_QUEUE_CONTEXT);
  // The queue gets its own context because the device-control handler reaches the device's tables
  // only through its queue.
  status = WdfIoQueueCreate(device, &queueConfig, &queueAttributes, &deviceContext->DefaultQueue);
  if (!NT_SUCCESS(status)) {
    QuorvMouseLog(TEXT("EvtDeviceAdd: default queue failed status=0x%08lx"), status);
    return status;
  }
  // This must be set before the device can receive requests, since the handler dereferences it
  // without a null check.
  QuorvMouseGetQueueContext(deviceContext->DefaultQueue)->DeviceContext = deviceContext;

  // Re-initialising queueConfig clears EvtIoDeviceControl. A manual queue never dispatches, so
  // read-report requests forwarded here stay pending.
  WDF_IO_QUEUE_CONFIG_INIT(&queueConfig, WdfIoQueueDispatchManual);
  status = WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, &deviceContext->ReadQueue);
  if (!NT_SUCCESS(status)) {
    QuorvMouseLog(TEXT("EvtDeviceAdd: manual queue failed status=0x%08lx"), status);
    return status;
  }

  QuorvMouseLog(TEXT("EvtDeviceAdd: success"));
  return STATUS_SUCCESS;
}

VOID QuorvMouseEvtDeviceCleanup(WDFOBJECT Device) {
  UNREFERENCED_PARAMETER(Device);
  QuorvMouseLog(TEXT("EvtDeviceCleanup: begin"));
}
