// Describing and creating a handle's virtual HID device: configure and set-report-descriptor in either
// order, then create and start. The caller sends them one at a time per handle.

#include "driver.h"

#include "vhid_setup.tmh"

NTSTATUS QuorvHidConfigure(FILE_CONTEXT* File, WDFREQUEST Request) {
  if (File->Configured || QuorvHidCurrentVhf(File, FALSE) != nullptr) return STATUS_INVALID_DEVICE_STATE;
  PVOID input = nullptr;
  const NTSTATUS status = WdfRequestRetrieveInputBuffer(Request, sizeof(QUORV_HID_CONFIG), &input, nullptr);
  if (!NT_SUCCESS(status)) return status;
  const auto* config = static_cast<const QUORV_HID_CONFIG*>(input);
  if (config->Version != QUORV_HID_CONFIG_VERSION) return STATUS_REVISION_MISMATCH;
  if ((config->Flags & ~QUORV_HID_FLAGS_ALL) != 0) return STATUS_NOT_SUPPORTED;

  VHF_CONFIG* vhf = &File->VhfConfig;
  vhf->VhfClientContext = File;
  vhf->VendorID = config->VendorId;
  vhf->ProductID = config->ProductId;
  vhf->VersionNumber = config->VersionNumber;
  if ((config->Flags & QUORV_HID_FLAG_GET_FEATURE) != 0)
    vhf->EvtVhfAsyncOperationGetFeature = QuorvHidEvtGetFeature;
  if ((config->Flags & QUORV_HID_FLAG_SET_FEATURE) != 0)
    vhf->EvtVhfAsyncOperationSetFeature = QuorvHidEvtSetFeature;
  if ((config->Flags & QUORV_HID_FLAG_WRITE_REPORT) != 0) {
    vhf->EvtVhfAsyncOperationWriteReport = QuorvHidEvtWriteReport;
  }
  if ((config->Flags & QUORV_HID_FLAG_INPUT_ON_DEMAND) != 0) {
    vhf->EvtVhfReadyForNextReadReport = QuorvHidEvtReadyForNextReadReport;
    vhf->EvtVhfAsyncOperationGetInputReport = QuorvHidEvtGetInputReport;
  }
  File->Configured = TRUE;
  return STATUS_SUCCESS;
}

NTSTATUS QuorvHidSetReportDescriptor(FILE_CONTEXT* File, WDFREQUEST Request) {
  if (File->DescriptorMemory != nullptr || QuorvHidCurrentVhf(File, FALSE) != nullptr) {
    return STATUS_INVALID_DEVICE_STATE;
  }
  PVOID input = nullptr;
  size_t length = 0;
  NTSTATUS status = WdfRequestRetrieveInputBuffer(Request, 1, &input, &length);
  if (!NT_SUCCESS(status)) return status;
  // VHF takes the descriptor's length as 16 bits.
  if (length >= 0x10000) return STATUS_INVALID_PARAMETER;

  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  attributes.ParentObject = File->Handle;
  PVOID copy = nullptr;
  status =
      WdfMemoryCreate(&attributes, PagedPool, kHidDescriptorPoolTag, length, &File->DescriptorMemory, &copy);
  if (!NT_SUCCESS(status)) {
    File->DescriptorMemory = nullptr;
    return status;
  }
  RtlCopyMemory(copy, input, length);
  File->VhfConfig.ReportDescriptor = static_cast<PUCHAR>(copy);
  File->VhfConfig.ReportDescriptorLength = static_cast<USHORT>(length);

  status = QuorvHidParseReportDescriptor(File->VhfConfig.ReportDescriptor, static_cast<ULONG>(length),
                                         File->ReportSizes, &File->ReportIdsUsed);
  if (!NT_SUCCESS(status)) {
    WdfObjectDelete(File->DescriptorMemory);
    File->DescriptorMemory = nullptr;
    File->VhfConfig.ReportDescriptor = nullptr;
    File->VhfConfig.ReportDescriptorLength = 0;
  }
  return status;
}

NTSTATUS QuorvHidCreate(FILE_CONTEXT* File) {
  if (!File->Configured || File->DescriptorMemory == nullptr || QuorvHidCurrentVhf(File, FALSE) != nullptr) {
    return STATUS_INVALID_DEVICE_STATE;
  }
  VHFHANDLE vhf = nullptr;
  const NTSTATUS status = VhfCreate(&File->VhfConfig, &vhf);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: VhfCreate failed 0x%08X", __func__, status);
    return status;
  }
  // VHF's callbacks read the handle under the lock; close takes it under the lock.
  WdfSpinLockAcquire(File->Lock);
  File->VhfHandle = vhf;
  WdfSpinLockRelease(File->Lock);
  return STATUS_SUCCESS;
}

NTSTATUS QuorvHidStart(FILE_CONTEXT* File) {
  const VHFHANDLE vhf = QuorvHidCurrentVhf(File, FALSE);
  if (vhf == nullptr) return STATUS_INVALID_DEVICE_STATE;
  const NTSTATUS status = VhfStart(vhf);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: VhfStart failed 0x%08X", __func__, status);
    return status;
  }
  // Input reports wait for this: VHF must not be given one for a device it never started.
  WdfSpinLockAcquire(File->Lock);
  File->Started = TRUE;
  WdfSpinLockRelease(File->Lock);
  return STATUS_SUCCESS;
}
