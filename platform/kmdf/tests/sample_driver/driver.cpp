// Driver entry, device add and the file callbacks of the sample driver.

#include "driver.h"

#include "driver.tmh"
#include "public.h"

NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  // Tracing starts first so that the failure trace below can already be written.
  WPP_INIT_TRACING(DriverObject, RegistryPath);
  WDF_DRIVER_CONFIG config;
  // SampleEvtDeviceAdd runs for each device the driver is given; unload records "unload" and the
  // driver object's cleanup records "driver cleanup".
  WDF_DRIVER_CONFIG_INIT(&config, SampleEvtDeviceAdd);
  config.EvtDriverUnload = SampleEvtDriverUnload;
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  attributes.EvtCleanupCallback = SampleEvtDriverContextCleanup;
  const NTSTATUS status = WdfDriverCreate(DriverObject, RegistryPath, &attributes, &config, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_DRIVER, "%s: WdfDriverCreate failed 0x%08X", __func__, status);
    // No driver object was made, so tracing is stopped before the failing status is returned.
    WPP_CLEANUP(DriverObject);
  }
  return status;
}

// The hardware ID decides how the default queue dispatches.
static WDF_IO_QUEUE_DISPATCH_TYPE SampleDispatchTypeOf(PWDFDEVICE_INIT DeviceInit, NTSTATUS* Status) {
  WCHAR ids[256];
  ULONG length = 0;
  *Status = WdfFdoInitQueryProperty(DeviceInit, DevicePropertyHardwareID, sizeof(ids), ids, &length);
  // A failed query leaves the dispatch type invalid; the caller checks *Status before using it and
  // fails device add with that status.
  if (!NT_SUCCESS(*Status)) return WdfIoQueueDispatchInvalid;
  // The IDs come as one list of null-terminated strings ended by an empty one: for "A\0BC\0\0" id
  // points at "A", moves 2 characters to "BC", then 3 to the final null, where the loop stops.
  for (PCWSTR id = ids; *id != 0; id += std::char_traits<WCHAR>::length(id) + 1) {
    UNICODE_STRING found;
    UNICODE_STRING parallel;
    RtlInitUnicodeString(&found, id);
    RtlInitUnicodeString(&parallel, sample_probe::kParallelHardwareId);
    // The comparison ignores case; any ID equal to the parallel one picks parallel dispatch, and a
    // list without it, even an empty one, gives sequential.
    if (RtlEqualUnicodeString(&found, &parallel, TRUE)) return WdfIoQueueDispatchParallel;
  }
  return WdfIoQueueDispatchSequential;
}

NTSTATUS SampleEvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit) {
  UNREFERENCED_PARAMETER(Driver);
  NTSTATUS status = STATUS_SUCCESS;
  // Asked before WdfDeviceCreate, because that call takes DeviceInit and the query needs it.
  const WDF_IO_QUEUE_DISPATCH_TYPE dispatch = SampleDispatchTypeOf(DeviceInit, &status);
  if (!NT_SUCCESS(status)) return status;

  WdfDeviceInitSetDeviceType(DeviceInit, FILE_DEVICE_UNKNOWN);
  // Reads and writes get system buffers, which the read and write callbacks reach through
  // WdfRequestRetrieve*Buffer.
  WdfDeviceInitSetIoType(DeviceInit, WdfDeviceIoBuffered);
  DECLARE_CONST_UNICODE_STRING(deviceName, TEXT("\\Device\\QuorvSample"));
  // The name has to be assigned before the symbolic link further down can point at it.
  status = WdfDeviceInitAssignName(DeviceInit, &deviceName);
  if (!NT_SUCCESS(status)) return status;

  WDF_FILEOBJECT_CONFIG fileConfig;
  // Each opened handle reaches create, then cleanup and close; the context cleanup set below runs
  // when the file object itself goes, so the tests see "cleanup n", "close n", "file object
  // cleanup n".
  WDF_FILEOBJECT_CONFIG_INIT(&fileConfig, SampleEvtDeviceFileCreate, SampleEvtFileClose,
                             SampleEvtFileCleanup);
  WDF_OBJECT_ATTRIBUTES fileAttributes;
  // Every file object carries a SAMPLE_FILE_CONTEXT, where create stores the serial that the other
  // file callbacks print.
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&fileAttributes, SAMPLE_FILE_CONTEXT);
  fileAttributes.EvtCleanupCallback = SampleEvtFileContextCleanup;
  WdfDeviceInitSetFileObjectConfig(DeviceInit, &fileConfig, &fileAttributes);

  WDF_OBJECT_ATTRIBUTES deviceAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&deviceAttributes, SAMPLE_DEVICE_CONTEXT);
  deviceAttributes.EvtCleanupCallback = SampleEvtDeviceContextCleanup;
  WDFDEVICE device;
  // On success DeviceInit is consumed, and everything after this works through device.
  status = WdfDeviceCreate(&DeviceInit, &deviceAttributes, &device);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_DEVICE, "%s: WdfDeviceCreate failed 0x%08X", __func__, status);
    return status;
  }
  SAMPLE_DEVICE_CONTEXT* context = SampleGetDeviceContext(device);

  WDF_OBJECT_ATTRIBUTES childAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&childAttributes);
  // Parented to the device, so the lock and the collection of held requests are deleted with it;
  // SampleHold, the cancel callback and the probe all take this lock before touching the
  // collection.
  childAttributes.ParentObject = device;
  status = WdfSpinLockCreate(&childAttributes, &context->HeldLock);
  if (!NT_SUCCESS(status)) return status;
  status = WdfCollectionCreate(&childAttributes, &context->Held);
  if (!NT_SUCCESS(status)) return status;

  DECLARE_CONST_UNICODE_STRING(linkName, TEXT("\\DosDevices\\QuorvSample"));
  status = WdfDeviceCreateSymbolicLink(device, &linkName);
  if (!NT_SUCCESS(status)) return status;
  // Lets user mode find the device by GUID_DEVINTERFACE_SAMPLE as well as by the link.
  status = WdfDeviceCreateDeviceInterface(device, &GUID_DEVINTERFACE_SAMPLE, nullptr);
  if (!NT_SUCCESS(status)) return status;
  status = SampleQueueInitialize(device, dispatch);
  // The probe sees the device only once both queues exist, so tests that reach the queues through
  // sample_probe::Device() find them made; a failing step leaves the probe's device unset.
  if (NT_SUCCESS(status)) sample_probe::SetDevice(device);
  return status;
}

VOID SampleEvtDriverUnload(WDFDRIVER Driver) {
  UNREFERENCED_PARAMETER(Driver);
  sample_probe::Record("unload");
}

VOID SampleEvtDriverContextCleanup(WDFOBJECT DriverObject) {
  UNREFERENCED_PARAMETER(DriverObject);
  sample_probe::Record("driver cleanup");
}

VOID SampleEvtDeviceContextCleanup(WDFOBJECT Device) {
  UNREFERENCED_PARAMETER(Device);
  // From here the probe reports no device until a later device add sets one.
  sample_probe::SetDevice(nullptr);
  sample_probe::Record("device cleanup");
}

VOID SampleEvtDeviceFileCreate(WDFDEVICE Device, WDFREQUEST Request, WDFFILEOBJECT FileObject) {
  // Takes the refusal set by RefuseNextCreate and resets it, so only one create is refused;
  // STATUS_SUCCESS means none is set.
  const NTSTATUS refusal = sample_probe::TakeCreateRefusal();
  if (!NT_SUCCESS(refusal)) {
    sample_probe::Record("create refused");
    // The file gets no serial, and the create fails with the refused status.
    WdfRequestComplete(Request, refusal);
    return;
  }
  SAMPLE_FILE_CONTEXT* file = SampleGetFileContext(FileObject);
  // InterlockedIncrement returns the new value and the device context starts zeroed, so the first
  // file opened on the device gets 1 and the second 2, even when opens race.
  file->Serial = static_cast<ULONG>(InterlockedIncrement(&SampleGetDeviceContext(Device)->NextFileSerial));
  sample_probe::Record("create " + std::to_string(file->Serial));
  WdfRequestComplete(Request, STATUS_SUCCESS);
}

VOID SampleEvtFileCleanup(WDFFILEOBJECT FileObject) {
  sample_probe::Record("cleanup " + std::to_string(SampleGetFileContext(FileObject)->Serial));
}

VOID SampleEvtFileClose(WDFFILEOBJECT FileObject) {
  sample_probe::Record("close " + std::to_string(SampleGetFileContext(FileObject)->Serial));
}

VOID SampleEvtFileContextCleanup(WDFOBJECT FileObject) {
  sample_probe::Record("file object cleanup " + std::to_string(SampleGetFileContext(FileObject)->Serial));
}
