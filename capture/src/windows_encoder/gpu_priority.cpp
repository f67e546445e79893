#include "windows_encoder/gpu_priority.h"

#include <platform/win32.h>

#include <expected>

#include "common/error.h"
#include "common/logging.h"
#include "common/system_error.h"
#include "platform/owned_handle.h"

namespace quorv::capture {
namespace {

using Microsoft::WRL::ComPtr;

spdlog::logger& log() {
  return logging::logger("quorv_capture::windows_encoder");
}

// The highest priority a DXGI device's GPU thread can have.
constexpr INT kHighestGpuThreadPriority = 7;

// Without this privilege the kernel refuses a HIGH scheduling class.
std::expected<void, Error> enable_increase_base_priority_privilege() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
    return std::unexpected(last_win32_error());
  }
  const OwnedHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueW(nullptr, TEXT("SeIncreaseBasePriorityPrivilege"),
                             &privileges.Privileges[0].Luid)) {
    return std::unexpected(last_win32_error());
  }
  if (!AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr)) {
    return std::unexpected(last_win32_error());
  }
  // The call succeeds even when the token does not hold the privilege; only the last error tells.
  if (GetLastError() == ERROR_NOT_ALL_ASSIGNED) return std::unexpected(win32_error(ERROR_NOT_ALL_ASSIGNED));
  return {};
}

}  // namespace

void raise_encoder_gpu_priority(ID3D11Device* device) {
  if (auto enabled = enable_increase_base_priority_privilege(); !enabled) {
    log().warn("failed to enable encoder GPU scheduling privilege: {}", enabled.error().text());
  }
  const NTSTATUS status =
      D3DKMTSetProcessSchedulingPriorityClass(GetCurrentProcess(), D3DKMT_SCHEDULINGPRIORITYCLASS_HIGH);
  if (status != 0) {
    log().warn("failed to set encoder process GPU priority: status=0x{:08x}",
               static_cast<std::uint32_t>(status));
  } else {
    log().info("configured high encoder GPU scheduling priority");
  }
  ComPtr<IDXGIDevice> dxgi_device;
  if (const HRESULT hr = device->QueryInterface(IID_PPV_ARGS(dxgi_device.ReleaseAndGetAddressOf()));
      FAILED(hr)) {
    log().warn("failed to query encoder DXGI device: {}", hresult_error(hr).text());
    return;
  }
  if (const HRESULT hr = dxgi_device->SetGPUThreadPriority(kHighestGpuThreadPriority); FAILED(hr)) {
    log().warn("failed to set encoder device GPU priority: {}", hresult_error(hr).text());
  }
}

}  // namespace quorv::capture
