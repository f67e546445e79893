// The virtual HID control device, and the handles on it: each open handle gets its own lock and operation
// collections; closing it cancels what Windows still waits for and removes its VHF device.

#include "driver.h"

#include "vhid_device.tmh"

NTSTATUS QuorvVhidDeviceAdd(PWDFDEVICE_INIT DeviceInit) {
  WdfDeviceInitSetDeviceType(DeviceInit, FILE_DEVICE_UNKNOWN);
  WdfDeviceInitSetExclusive(DeviceInit, FALSE);
  NTSTATUS status = QuorvAssignDeviceSecurity(DeviceInit);
  if (!NT_SUCCESS(status)) return status;
  DECLARE_CONST_UNICODE_STRING(deviceName, TEXT("\\Device\\QuorvGamepad"));
  status = WdfDeviceInitAssignName(DeviceInit, &deviceName);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: naming the device failed 0x%08X", __func__, status);
    return status;
  }

  WDF_FILEOBJECT_CONFIG fileConfig;
  WDF_FILEOBJECT_CONFIG_INIT(&fileConfig, QuorvHidEvtDeviceFileCreate, WDF_NO_EVENT_CALLBACK,
                             QuorvHidEvtFileCleanup);
  WDF_OBJECT_ATTRIBUTES fileAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&fileAttributes, FILE_CONTEXT);
  WdfDeviceInitSetFileObjectConfig(DeviceInit, &fileConfig, &fileAttributes);

  WDF_OBJECT_ATTRIBUTES deviceAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&deviceAttributes, DEVICE_CONTEXT);
  WDFDEVICE device;
  status = WdfDeviceCreate(&DeviceInit, &deviceAttributes, &device);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: WdfDeviceCreate failed 0x%08X", __func__, status);
    return status;
  }
  DEVICE_CONTEXT* context = QuorvHidGetDeviceContext(device);
  context->Device = device;
  context->OperationRequestQueue = nullptr;

  DECLARE_CONST_UNICODE_STRING(linkName, TEXT("\\DosDevices\\Global\\QuorvGamepad"));
  status = WdfDeviceCreateSymbolicLink(device, &linkName);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: symbolic link failed 0x%08X", __func__, status);
    return status;
  }

  // Operations arrive from VHF callbacks and the host's requests at once, so nothing here is serialised
  // by the framework; the handles' locks do it. VhfCreate, VhfStart and the descriptor's paged copy
  // need PASSIVE_LEVEL, which the framework guarantees only to a queue that asks for it.
  WDF_IO_QUEUE_CONFIG queueConfig;
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&queueConfig, WdfIoQueueDispatchParallel);
  queueConfig.PowerManaged = WdfFalse;
  queueConfig.EvtIoWrite = QuorvHidEvtWrite;
  queueConfig.EvtIoDeviceControl = QuorvHidEvtDeviceControl;
  WDF_OBJECT_ATTRIBUTES queueAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&queueAttributes);
  queueAttributes.ExecutionLevel = WdfExecutionLevelPassive;
  status = WdfIoQueueCreate(device, &queueConfig, &queueAttributes, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: default queue failed 0x%08X", __func__, status);
    return status;
  }

  WDF_IO_QUEUE_CONFIG_INIT(&queueConfig, WdfIoQueueDispatchManual);
  queueConfig.PowerManaged = WdfFalse;
  status = WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, &context->OperationRequestQueue);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: operation request queue failed 0x%08X", __func__, status);
  }
  return status;
}

static NTSTATUS QuorvHidOpenHandle(WDFDEVICE Device, WDFFILEOBJECT FileObject) {
  FILE_CONTEXT* file = QuorvHidGetFileContext(FileObject);
  file->DeviceContext = QuorvHidGetDeviceContext(Device);
  file->Handle = FileObject;
  file->VhfConfig.Size = sizeof(VHF_CONFIG);
  file->VhfConfig.DeviceObject = WdfDeviceWdmGetDeviceObject(Device);
  ExInitializeRundownProtection(&file->HostCalls);

  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  attributes.ParentObject = FileObject;
  NTSTATUS status = WdfSpinLockCreate(&attributes, &file->Lock);
  if (!NT_SUCCESS(status)) return status;
  status = WdfCollectionCreate(&attributes, &file->QueuedOperations);
  if (!NT_SUCCESS(status)) return status;
  return WdfCollectionCreate(&attributes, &file->DeliveredOperations);
}

VOID QuorvHidEvtDeviceFileCreate(WDFDEVICE Device, WDFREQUEST Request, WDFFILEOBJECT FileObject) {
  const NTSTATUS status = QuorvHidOpenHandle(Device, FileObject);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: open failed 0x%08X", __func__, status);
  }
  WdfRequestComplete(Request, status);
}

// Empties a collection of operations, telling VHF of each one Windows still waits for. The lock is taken
// per item and never held while VHF is called.
static VOID QuorvHidCancelOperations(FILE_CONTEXT* File, WDFCOLLECTION Operations) {
  for (;;) {
    WdfSpinLockAcquire(File->Lock);
    WDFOBJECT operation = WdfCollectionGetFirstItem(Operations);
    if (operation != nullptr) WdfCollectionRemoveItem(Operations, 0);
    WdfSpinLockRelease(File->Lock);
    if (operation == nullptr) return;
    const OPERATION_CONTEXT* context = QuorvHidGetOperationContext(operation);
    if (context->VhfOperation != nullptr) VhfAsyncOperationComplete(context->VhfOperation, STATUS_CANCELLED);
    WdfObjectDelete(operation);
  }
}

VOID QuorvHidEvtFileCleanup(WDFFILEOBJECT FileObject) {
  FILE_CONTEXT* file = QuorvHidGetFileContext(FileObject);
  // An open that failed before its lock existed has nothing to undo.
  if (file->Lock == nullptr || file->QueuedOperations == nullptr || file->DeliveredOperations == nullptr)
    return;
  // Requests of this handle can still run in the driver (overlapped I/O outlives the handle): each may
  // hold the VHF handle or an operation it took out of the collections. VHF forbids calls for a device
  // once VhfDelete runs, so they finish first, and none starts from here on.
  ExWaitForRundownProtectionRelease(&file->HostCalls);
  WdfSpinLockAcquire(file->Lock);
  VHFHANDLE vhf = file->VhfHandle;
  file->VhfHandle = nullptr;
  file->Started = FALSE;
  WdfSpinLockRelease(file->Lock);
  // VHF's callbacks find the handle gone from here on and queue nothing more; what they queued before is
  // answered once, by whichever collection holds it now.
  QuorvHidCancelOperations(file, file->QueuedOperations);
  QuorvHidCancelOperations(file, file->DeliveredOperations);
  // Waiting makes sure no VHF callback still runs with this handle's context when the handle goes.
  if (vhf != nullptr) VhfDelete(vhf, TRUE);
}
