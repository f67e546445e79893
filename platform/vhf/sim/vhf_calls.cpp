// The source driver's calls into VHF. Each asks the call scripts first, so a test can make it fail.
// What VHF does not check on Windows, and where a mistake corrupts or crashes the system (a call at too
// high an IRQL, on a device that was deleted or never started, completing an operation twice) ends the
// process with a framework violation instead.

#include <platform/sim/call_script.h>

#include <string>

#include "irql.h"
#include "object.h"
#include "virtual_device.h"

using winsim::kmdf::detail::framework_violation;
using winsim::kmdf::detail::require_irql_at_most;
using winsim::vhf::detail::live_device;

namespace {

// The live device behind the handle; a deleted or unknown one ends the process.
std::shared_ptr<winsim::vhf::detail::VirtualDevice> device_for(VHFHANDLE handle, const char* call) {
  if (auto device = live_device(handle)) return device;
  if (winsim::vhf::detail::was_created(handle)) {
    framework_violation(std::string(call) + " on a device that VhfDelete deleted");
  }
  framework_violation(std::string(call) + " with a handle that VhfCreate never returned");
}

NTSTATUS scripted_status(std::string_view operation, const void* target) {
  const auto script = winsim::detail::OnCall(operation, winsim::TargetOf(target));
  return script.failed() ? static_cast<NTSTATUS>(script.error) : STATUS_SUCCESS;
}

}  // namespace

NTSTATUS VhfCreate(PVHF_CONFIG VhfConfig, VHFHANDLE* VhfHandle) {
  require_irql_at_most(PASSIVE_LEVEL, "VhfCreate");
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
  require_irql_at_most(PASSIVE_LEVEL, "VhfStart");
  const auto device = device_for(VhfHandle, "VhfStart");
  if (const NTSTATUS scripted = scripted_status("VhfStart", VhfHandle); !NT_SUCCESS(scripted))
    return scripted;
  return device->start();
}

VOID VhfDelete(VHFHANDLE VhfHandle, BOOLEAN Wait) {
  // Waiting blocks until VHF's callbacks are done; only a thread that may block can do that.
  require_irql_at_most(Wait != FALSE ? PASSIVE_LEVEL : DISPATCH_LEVEL,
                       Wait != FALSE ? "VhfDelete with Wait" : "VhfDelete");
  winsim::detail::OnCall("VhfDelete", winsim::TargetOf(VhfHandle));
  const auto device = winsim::vhf::detail::unregister_device(VhfHandle);
  if (device == nullptr) device_for(VhfHandle, "VhfDelete");
  device->remove(Wait != FALSE);
}

NTSTATUS VhfReadReportSubmit(VHFHANDLE VhfHandle, PHID_XFER_PACKET HidTransferPacket) {
  require_irql_at_most(DISPATCH_LEVEL, "VhfReadReportSubmit");
  const auto device = device_for(VhfHandle, "VhfReadReportSubmit");
  if (!device->Started()) {
    framework_violation("VhfReadReportSubmit on a device that VhfStart never started");
  }
  if (const NTSTATUS scripted = scripted_status("VhfReadReportSubmit", VhfHandle); !NT_SUCCESS(scripted)) {
    return scripted;
  }
  if (HidTransferPacket == nullptr) return STATUS_INVALID_PARAMETER;
  return device->submit(*HidTransferPacket);
}

NTSTATUS VhfAsyncOperationComplete(VHFOPERATIONHANDLE VhfOperationHandle, NTSTATUS CompletionStatus) {
  require_irql_at_most(DISPATCH_LEVEL, "VhfAsyncOperationComplete");
  // The handle names VHF's own request, freed once completed (or abandoned by VhfDelete): a second
  // completion writes into freed memory on Windows.
  const char* const already_done =
      "VhfAsyncOperationComplete for an operation that was already completed or abandoned by VhfDelete";
  if (!winsim::vhf::detail::operation_outstanding(VhfOperationHandle)) framework_violation(already_done);
  if (const NTSTATUS scripted = scripted_status("VhfAsyncOperationComplete", VhfOperationHandle);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  const auto operation = winsim::vhf::detail::take_operation(VhfOperationHandle);
  if (operation == nullptr) framework_violation(already_done);
  operation->complete(CompletionStatus);
  return STATUS_SUCCESS;
}
