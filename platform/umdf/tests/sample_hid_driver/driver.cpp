/*
 * Sample HID minidriver. Its add-device callback marks the device a filter and creates a parallel
 * default queue for I/O controls and a manual queue that parks reads. The control handler answers
 * start-up from constants; SampleHidCompleteRead later finishes a parked read with a test's
 * report. The report descriptor served is a global pair that tests may swap.
 */
#include "driver.h"

namespace {

const UCHAR kReportDescriptor[kSampleHidReportDescriptorLength] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                                                                   0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};
const WCHAR kManufacturer[] = TEXT("Sample");

const UCHAR* g_reportDescriptor = kReportDescriptor;
USHORT g_reportDescriptorLength = kSampleHidReportDescriptorLength;

// When the output buffer is smaller than Length, fails with the retrieval's status and sets no
// information; otherwise copies all Length bytes and reports that many.
NTSTATUS CopyOut(WDFREQUEST Request, const VOID* Data, size_t Length) {
  PVOID buffer = nullptr;
  const NTSTATUS status = WdfRequestRetrieveOutputBuffer(Request, Length, &buffer, nullptr);
  if (!NT_SUCCESS(status)) return status;
  RtlCopyMemory(buffer, Data, Length);
  WdfRequestSetInformation(Request, Length);
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, SampleHidEvtDeviceAdd);
  return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

NTSTATUS SampleHidEvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit) {
  UNREFERENCED_PARAMETER(Driver);
  // Must precede WdfDeviceCreate, which consumes DeviceInit.
  WdfFdoInitSetFilter(DeviceInit);
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, SAMPLE_HID_DEVICE_CONTEXT);
  WDFDEVICE device;
  NTSTATUS status = WdfDeviceCreate(&DeviceInit, &attributes, &device);
  if (!NT_SUCCESS(status)) return status;
  WDF_IO_QUEUE_CONFIG config;
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, WdfIoQueueDispatchParallel);
  config.EvtIoDeviceControl = SampleHidEvtIoDeviceControl;
  status = WdfIoQueueCreate(device, &config, WDF_NO_OBJECT_ATTRIBUTES, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) return status;
  WDF_OBJECT_ATTRIBUTES lockAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&lockAttributes);
  lockAttributes.ParentObject = device;
  // Parented to the device, the lock is deleted with it.
  status = WdfWaitLockCreate(&lockAttributes, &SampleHidGetDeviceContext(device)->StringLock);
  if (!NT_SUCCESS(status)) return status;
  // Re-initialising config clears the callback and the default-queue setting from above; a manual
  // queue presents nothing itself, so reads wait until SampleHidCompleteRead retrieves them.
  WDF_IO_QUEUE_CONFIG_INIT(&config, WdfIoQueueDispatchManual);
  return WdfIoQueueCreate(device, &config, WDF_NO_OBJECT_ATTRIBUTES,
                          &SampleHidGetDeviceContext(device)->ReadQueue);
}

VOID SampleHidEvtIoDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                                 size_t InputBufferLength, ULONG IoControlCode) {
  UNREFERENCED_PARAMETER(OutputBufferLength);
  UNREFERENCED_PARAMETER(InputBufferLength);
  const WDFDEVICE device = WdfIoQueueGetDevice(Queue);
  NTSTATUS status = STATUS_NOT_SUPPORTED;
  switch (IoControlCode) {
    case IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
      // Announces one report descriptor of the current length, which sizes the class driver's next
      // request.
      const HID_DESCRIPTOR descriptor = {sizeof(HID_DESCRIPTOR),
                                         HID_HID_DESCRIPTOR_TYPE,
                                         0x0111,
                                         0,
                                         1,
                                         {{HID_REPORT_DESCRIPTOR_TYPE, g_reportDescriptorLength}}};
      status = CopyOut(Request, &descriptor, sizeof(descriptor));
      break;
    }
    case IOCTL_HID_GET_REPORT_DESCRIPTOR:
      status = CopyOut(Request, g_reportDescriptor, g_reportDescriptorLength);
      break;
    case IOCTL_HID_GET_DEVICE_ATTRIBUTES: {
      const HID_DEVICE_ATTRIBUTES attributes = {
          sizeof(HID_DEVICE_ATTRIBUTES), kSampleHidVendorId, 0x0002, 0x0003, {}};
      status = CopyOut(Request, &attributes, sizeof(attributes));
      break;
    }
    case IOCTL_HID_GET_STRING: {
      PVOID input = nullptr;
      // Only the low 16 bits, the string ID, are read; the language is ignored, and any ID but the
      // manufacturer's is refused.
      status = WdfRequestRetrieveInputBuffer(Request, sizeof(USHORT), &input, nullptr);
      if (!NT_SUCCESS(status)) break;
      USHORT id;
      RtlCopyMemory(&id, input, sizeof(id));
      WdfWaitLockAcquire(SampleHidGetDeviceContext(device)->StringLock, nullptr);
      status = id == HID_STRING_ID_IMANUFACTURER ? CopyOut(Request, kManufacturer, sizeof(kManufacturer))
                                                 : STATUS_INVALID_PARAMETER;
      WdfWaitLockRelease(SampleHidGetDeviceContext(device)->StringLock);
      break;
    }
    case IOCTL_HID_ACTIVATE_DEVICE:
      status = STATUS_SUCCESS;
      break;
    case IOCTL_HID_READ_REPORT:
      // A forwarded read stays pending and must not be completed here; only a failed forward falls
      // through to completion with its status.
      status = WdfRequestForwardToIoQueue(Request, SampleHidGetDeviceContext(device)->ReadQueue);
      if (NT_SUCCESS(status)) return;
      break;
    default:
      break;
  }
  WdfRequestComplete(Request, status);
}

NTSTATUS SampleHidCompleteRead(WDFDEVICE Device, const UCHAR* Report, ULONG Length) {
  WDFREQUEST request;
  const NTSTATUS status =
      WdfIoQueueRetrieveNextRequest(SampleHidGetDeviceContext(Device)->ReadQueue, &request);
  if (!NT_SUCCESS(status)) return status;
  // The read completes with the copy's status, so a report longer than the read's buffer fails
  // that read while this call still returns success.
  WdfRequestComplete(request, CopyOut(request, Report, Length));
  return STATUS_SUCCESS;
}

VOID SampleHidUseReportDescriptor(const UCHAR* Descriptor, USHORT Length) {
  // Null restores the built-in table and its length, ignoring Length.
  g_reportDescriptor = Descriptor != nullptr ? Descriptor : kReportDescriptor;
  g_reportDescriptorLength =
      Descriptor != nullptr ? Length : static_cast<USHORT>(kSampleHidReportDescriptorLength);
}
