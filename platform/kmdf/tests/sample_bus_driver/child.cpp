// The bus's children: their identity, capabilities, interface and queues.

#include "bus_driver.h"
#include "bus_public.h"

// Two descriptions match exactly when their serials match. So reporting a serial that is already
// present updates that child rather than adding a second one. CONTAINING_RECORD recovers each full
// description from its Header pointer.
BOOLEAN SampleBusEvtChildListIdentificationDescriptionCompare(
    WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER FirstIdentificationDescription,
    PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER SecondIdentificationDescription) {
  UNREFERENCED_PARAMETER(ChildList);
  return CONTAINING_RECORD(FirstIdentificationDescription, SAMPLE_BUS_CHILD_DESCRIPTION, Header)->Serial ==
         CONTAINING_RECORD(SecondIdentificationDescription, SAMPLE_BUS_CHILD_DESCRIPTION, Header)->Serial;
}

// Context is the child WDFDEVICE stored in the interface header, so the device context lookup
// yields that child's serial.
static ULONG SampleBusGetSerial(PVOID Context) {
  return SampleBusGetChildContext(Context)->Serial;
}

// Counts each reference taken on the serial interface in the probe. Together with the dereference,
// this lets tests check that references balance.
static VOID SampleBusInterfaceReference(PVOID Context) {
  UNREFERENCED_PARAMETER(Context);
  sample_bus_probe::CountInterfaceReference(1);
}

static VOID SampleBusInterfaceDereference(PVOID Context) {
  UNREFERENCED_PARAMETER(Context);
  sample_bus_probe::CountInterfaceReference(-1);
}

// Formats the child's IDs and texts from its serial. For serial 0x2A, the device ID and hardware
// ID are SAMPLEBUS\VID_1234&PID_002A, the instance ID is CHILD-0000002A, and the description is
// "Sample Child 42". %04X pads to at least four digits, and larger serials lengthen the ID. Any
// failing step returns its status at once, leaving the later assignments undone.
static NTSTATUS SampleBusAssignIdentity(PWDFDEVICE_INIT ChildInit, ULONG Serial) {
  DECLARE_UNICODE_STRING_SIZE(deviceId, 64);
  NTSTATUS status = RtlUnicodeStringPrintf(&deviceId, TEXT("SAMPLEBUS\\VID_%04X&PID_%04X"), 0x1234u, Serial);
  if (!NT_SUCCESS(status)) return status;
  status = WdfPdoInitAssignDeviceID(ChildInit, &deviceId);
  if (!NT_SUCCESS(status)) return status;
  status = WdfPdoInitAddHardwareID(ChildInit, &deviceId);
  if (!NT_SUCCESS(status)) return status;
  DECLARE_CONST_UNICODE_STRING(classId, TEXT("SAMPLEBUS\\Class_FF"));
  DECLARE_CONST_UNICODE_STRING(genericId, TEXT("SAMPLEBUS\\Generic"));
  // Both compatible IDs are added in order, and the loop stops at the first failure.
  for (PCUNICODE_STRING compatibleId : {&classId, &genericId}) {
    status = WdfPdoInitAddCompatibleID(ChildInit, compatibleId);
    if (!NT_SUCCESS(status)) return status;
  }
  DECLARE_UNICODE_STRING_SIZE(instanceId, 32);
  status = RtlUnicodeStringPrintf(&instanceId, TEXT("CHILD-%08X"), Serial);
  if (!NT_SUCCESS(status)) return status;
  status = WdfPdoInitAssignInstanceID(ChildInit, &instanceId);
  if (!NT_SUCCESS(status)) return status;
  DECLARE_UNICODE_STRING_SIZE(description, 64);
  status = RtlUnicodeStringPrintf(&description, TEXT("Sample Child %u"), Serial);
  if (!NT_SUCCESS(status)) return status;
  DECLARE_CONST_UNICODE_STRING(location, TEXT("Sample Bus"));
  DECLARE_CONST_UNICODE_STRING(germanDescription, TEXT("Beispielgeraet"));
  DECLARE_CONST_UNICODE_STRING(germanLocation, TEXT("Beispielbus"));
  // Adds texts for locale 0x407 and for 0x409, then makes 0x409 the default.
  status = WdfPdoInitAddDeviceText(ChildInit, &germanDescription, &germanLocation, 0x407);
  if (!NT_SUCCESS(status)) return status;
  status = WdfPdoInitAddDeviceText(ChildInit, &description, &location, 0x409);
  if (!NT_SUCCESS(status)) return status;
  WdfPdoInitSetDefaultLocale(ChildInit, 0x409);
  return STATUS_SUCCESS;
}

// Address and UINumber both take the serial. The power mapping keeps the working state in D0,
// sends every sleeping state and hibernate to D2, and sends shutdown to D3.
static VOID SampleBusSetCapabilities(WDFDEVICE Child, ULONG Serial) {
  WDF_DEVICE_PNP_CAPABILITIES pnpCaps;
  WDF_DEVICE_PNP_CAPABILITIES_INIT(&pnpCaps);
  pnpCaps.Removable = WdfTrue;
  pnpCaps.UniqueID = WdfTrue;
  pnpCaps.SurpriseRemovalOK = WdfTrue;
  pnpCaps.Address = Serial;
  pnpCaps.UINumber = Serial;
  WdfDeviceSetPnpCapabilities(Child, &pnpCaps);

  WDF_DEVICE_POWER_CAPABILITIES powerCaps;
  WDF_DEVICE_POWER_CAPABILITIES_INIT(&powerCaps);
  powerCaps.DeviceD1 = WdfTrue;
  powerCaps.DeviceD2 = WdfTrue;
  powerCaps.DeviceState[PowerSystemWorking] = PowerDeviceD0;
  powerCaps.DeviceState[PowerSystemSleeping1] = PowerDeviceD2;
  powerCaps.DeviceState[PowerSystemSleeping2] = PowerDeviceD2;
  powerCaps.DeviceState[PowerSystemSleeping3] = PowerDeviceD2;
  powerCaps.DeviceState[PowerSystemHibernate] = PowerDeviceD2;
  powerCaps.DeviceState[PowerSystemShutdown] = PowerDeviceD3;
  WdfDeviceSetPowerCapabilities(Child, &powerCaps);
}

// The parallel default queue receives the child's I/O controls. The manual queue has no callbacks,
// so a forwarded request stays in it until it is retrieved or cancelled. The manual queue's handle
// is saved in the context so the control handler can find it.
static NTSTATUS SampleBusCreateQueues(WDFDEVICE Child, SAMPLE_BUS_CHILD_CONTEXT* Context) {
  WDF_IO_QUEUE_CONFIG config;
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, WdfIoQueueDispatchParallel);
  config.EvtIoDeviceControl = SampleBusEvtChildIoDeviceControl;
  NTSTATUS status = WdfIoQueueCreate(Child, &config, WDF_NO_OBJECT_ATTRIBUTES, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) return status;
  WDF_IO_QUEUE_CONFIG_INIT(&config, WdfIoQueueDispatchManual);
  return WdfIoQueueCreate(Child, &config, WDF_NO_OBJECT_ATTRIBUTES, &Context->ParkingQueue);
}

NTSTATUS SampleBusEvtChildListCreateDevice(
    WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription,
    PWDFDEVICE_INIT ChildInit) {
  UNREFERENCED_PARAMETER(ChildList);
  const ULONG serial =
      CONTAINING_RECORD(IdentificationDescription, SAMPLE_BUS_CHILD_DESCRIPTION, Header)->Serial;
  // Blocks here while a test holds creation, so the test can act while a child's creation is in
  // progress.
  sample_bus_probe::WaitWhileCreationHeld();
  // The refused serial fails before ChildInit is touched, so no device is created for it.
  if (serial == sample_bus_probe::kRefusedSerial) return STATUS_INSUFFICIENT_RESOURCES;

  WdfDeviceInitSetDeviceType(ChildInit, FILE_DEVICE_UNKNOWN);
  NTSTATUS status = SampleBusAssignIdentity(ChildInit, serial);
  if (!NT_SUCCESS(status)) return status;

  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, SAMPLE_BUS_CHILD_CONTEXT);
  attributes.EvtCleanupCallback = SampleBusEvtChildContextCleanup;
  WDFDEVICE child;
  status = WdfDeviceCreate(&ChildInit, &attributes, &child);
  if (!NT_SUCCESS(status)) return status;
  SAMPLE_BUS_CHILD_CONTEXT* context = SampleBusGetChildContext(child);
  // The serial is stored before any later step can fail. If queue creation or a later step fails,
  // the cleanup callback then records the right serial.
  context->Serial = serial;
  status = SampleBusCreateQueues(child, context);
  if (!NT_SUCCESS(status)) return status;
  SampleBusSetCapabilities(child, serial);

  SAMPLE_CHILD_SERIAL_INTERFACE serialInterface;
  RtlZeroMemory(&serialInterface, sizeof(serialInterface));
  serialInterface.InterfaceHeader.Size = sizeof(serialInterface);
  serialInterface.InterfaceHeader.Version = 1;
  // The header's Context is the child device, which SampleBusGetSerial turns back into a context.
  serialInterface.InterfaceHeader.Context = child;
  serialInterface.InterfaceHeader.InterfaceReference = SampleBusInterfaceReference;
  serialInterface.InterfaceHeader.InterfaceDereference = SampleBusInterfaceDereference;
  serialInterface.GetSerial = SampleBusGetSerial;
  WDF_QUERY_INTERFACE_CONFIG interfaceConfig;
  WDF_QUERY_INTERFACE_CONFIG_INIT(&interfaceConfig, &serialInterface.InterfaceHeader,
                                  &GUID_SAMPLE_CHILD_SERIAL_INTERFACE, WDF_NO_EVENT_CALLBACK);
  status = WdfDeviceAddQueryInterface(child, &interfaceConfig);
  if (!NT_SUCCESS(status)) return status;
  // Registers the child's device interface. Its result becomes the result of creating the child.
  return WdfDeviceCreateDeviceInterface(child, &GUID_DEVINTERFACE_SAMPLE_CHILD, nullptr);
}

VOID SampleBusEvtChildContextCleanup(WDFOBJECT Child) {
  // Records the cleanup in the probe's event log, tagged with the child's serial.
  sample_bus_probe::Record("child cleanup " + std::to_string(SampleBusGetChildContext(Child)->Serial));
}

VOID SampleBusEvtChildIoDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                                      size_t InputBufferLength, ULONG IoControlCode) {
  UNREFERENCED_PARAMETER(OutputBufferLength);
  UNREFERENCED_PARAMETER(InputBufferLength);
  NTSTATUS status = STATUS_INVALID_DEVICE_REQUEST;
  // Other codes fall through to completion with STATUS_INVALID_DEVICE_REQUEST.
  if (IoControlCode == IOCTL_SAMPLE_CHILD_PARK) {
    status = WdfRequestForwardToIoQueue(Request,
                                        SampleBusGetChildContext(WdfIoQueueGetDevice(Queue))->ParkingQueue);
    // On success the parking queue owns the request, so it must not be completed here. A failed
    // forward is completed with the forward's status.
    if (NT_SUCCESS(status)) return;
  }
  WdfRequestComplete(Request, status);
}
