// The source driver's calls into VHF. Each asks the call scripts first, so a test can make it fail.

#include <platform/sim/call_script.h>

#include "virtual_device.h"

using winsim::vhf::detail::live_device;

namespace {

NTSTATUS scripted_status(std::string_view operation, const void* target) {
  const auto script = winsim::detail::OnCall(operation, winsim::TargetOf(target));
  return script.failed() ? static_cast<NTSTATUS>(script.error) : STATUS_SUCCESS;
}

}  // namespace

NTSTATUS VhfCreate(PVHF_CONFIG VhfConfig, VHFHANDLE* VhfHandle) {
  if (VhfHandle == nullptr || VhfConfig == nullptr) return STATUS_INVALID_PARAMETER;
  *VhfHandle = nullptr;
  if (const NTSTATUS scripted = scripted_status("VhfCreate", VhfConfig->DeviceObject);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  if (VhfConfig->Size != sizeof(VHF_CONFIG) || VhfConfig->DeviceObject == nullptr ||
      VhfConfig->ReportDescriptor == nullptr || VhfConfig->ReportDescriptorLength == 0) {
    return STATUS_INVALID_PARAMETER;
  }
  *VhfHandle = winsim::vhf::detail::register_device(*VhfConfig);
  return STATUS_SUCCESS;
}

NTSTATUS VhfStart(VHFHANDLE VhfHandle) {
  if (const NTSTATUS scripted = scripted_status("VhfStart", VhfHandle); !NT_SUCCESS(scripted))
    return scripted;
  const auto device = live_device(VhfHandle);
  return device == nullptr ? STATUS_INVALID_HANDLE : device->start();
}

VOID VhfDelete(VHFHANDLE VhfHandle, BOOLEAN Wait) {
  winsim::detail::OnCall("VhfDelete", winsim::TargetOf(VhfHandle));
  if (const auto device = winsim::vhf::detail::unregister_device(VhfHandle)) device->remove(Wait != FALSE);
}

NTSTATUS VhfReadReportSubmit(VHFHANDLE VhfHandle, PHID_XFER_PACKET HidTransferPacket) {
  if (const NTSTATUS scripted = scripted_status("VhfReadReportSubmit", VhfHandle); !NT_SUCCESS(scripted)) {
    return scripted;
  }
  if (HidTransferPacket == nullptr) return STATUS_INVALID_PARAMETER;
  const auto device = live_device(VhfHandle);
  return device == nullptr ? STATUS_INVALID_HANDLE : device->submit(*HidTransferPacket);
}

NTSTATUS VhfAsyncOperationComplete(VHFOPERATIONHANDLE VhfOperationHandle, NTSTATUS CompletionStatus) {
  if (const NTSTATUS scripted = scripted_status("VhfAsyncOperationComplete", VhfOperationHandle);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  const auto operation = winsim::vhf::detail::take_operation(VhfOperationHandle);
  if (operation == nullptr) return STATUS_INVALID_PARAMETER;
  operation->complete(CompletionStatus);
  return STATUS_SUCCESS;
}
