#include "stand_in_device.h"

#include <algorithm>
#include <bit>

#include <string>
#include <utility>

#include "platform/sim/scripted_hresult.h"
#include "stand_in_texture.h"
#include "texture_layout.h"

namespace winsim {
namespace {

// D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION and D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION of feature level 11.
constexpr UINT kMaxDimension = 16384;
constexpr UINT kMaxArraySize = 2048;

bool IsKnownFormat(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_NV12:
    case DXGI_FORMAT_P010:
      return true;
    default:
      return false;
  }
}

// The chroma plane of the 4:2:0 formats has half the luma size, so both luma dimensions must be even.
bool IsPlanar420(DXGI_FORMAT format) {
  return format == DXGI_FORMAT_NV12 || format == DXGI_FORMAT_P010;
}

// Only staging resources are read by the CPU, and they are never bound to the pipeline; the CPU writes to
// staging and dynamic resources only.
bool CpuAccessFitsUsage(const D3D11_TEXTURE2D_DESC& desc) {
  constexpr UINT kAnyAccess = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
  switch (desc.Usage) {
    case D3D11_USAGE_STAGING:
      return desc.BindFlags == 0 && desc.CPUAccessFlags != 0 && (desc.CPUAccessFlags & ~kAnyAccess) == 0;
    case D3D11_USAGE_DYNAMIC:
      return desc.CPUAccessFlags == D3D11_CPU_ACCESS_WRITE;
    default:
      return desc.CPUAccessFlags == 0;
  }
}

UINT FullMipChain(UINT width, UINT height) {
  return static_cast<UINT>(std::bit_width(std::max(width, height)));
}

// The checks the runtime makes before it creates anything; the completed description has the mip
// count resolved, which is what GetDesc reports afterwards.
bool CompleteTextureDesc(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                         D3D11_TEXTURE2D_DESC& completed) {
  if (desc.Width == 0 || desc.Height == 0 || desc.Width > kMaxDimension || desc.Height > kMaxDimension) {
    return false;
  }
  if (desc.ArraySize == 0 || desc.ArraySize > kMaxArraySize) return false;
  if (desc.SampleDesc.Count == 0) return false;
  if (!IsKnownFormat(desc.Format)) return false;
  if (IsPlanar420(desc.Format) && (desc.Width % 2 != 0 || desc.Height % 2 != 0)) return false;
  if (desc.Usage == D3D11_USAGE_IMMUTABLE && initial_data == nullptr) return false;
  if (!CpuAccessFitsUsage(desc)) return false;
  if (initial_data != nullptr &&
      (initial_data->pSysMem == nullptr || initial_data->SysMemPitch < LayoutOf(desc).row_bytes)) {
    return false;
  }
  const UINT full_chain = FullMipChain(desc.Width, desc.Height);
  if (desc.MipLevels > full_chain) return false;
  completed = desc;
  if (completed.MipLevels == 0) completed.MipLevels = full_chain;
  return true;
}

// DXGI's range of GPU thread priorities.
constexpr INT kLowestGpuThreadPriority = -7;
constexpr INT kHighestGpuThreadPriority = 7;

}  // namespace

StandInDevice::StandInDevice(Microsoft::WRL::ComPtr<IDXGIAdapter> adapter, D3D_FEATURE_LEVEL feature_level)
    : adapter_(std::move(adapter)), feature_level_(feature_level) {}

HRESULT StandInDevice::CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                       const D3D11_SUBRESOURCE_DATA* pInitialData,
                                       ID3D11Texture2D** ppTexture2D) {
  if (ppTexture2D != nullptr) *ppTexture2D = nullptr;
  if (const HRESULT hr = detail::ScriptedHResult("ID3D11Device::CreateTexture2D", Target()); FAILED(hr))
    return hr;
  if (FAILED(removed_reason_.load(std::memory_order_acquire))) return DXGI_ERROR_DEVICE_REMOVED;
  D3D11_TEXTURE2D_DESC completed{};
  if (pDesc == nullptr || !CompleteTextureDesc(*pDesc, pInitialData, completed)) return E_INVALIDARG;
  if (ppTexture2D == nullptr) return S_FALSE;
  *ppTexture2D =
      quorv::com::Make<StandInTexture>(Microsoft::WRL::ComPtr<ID3D11Device>(this), completed, pInitialData)
          .Detach();
  return *ppTexture2D != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT StandInDevice::GetDeviceRemovedReason() {
  return removed_reason_.load(std::memory_order_acquire);
}

void StandInDevice::GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) {
  if (ppImmediateContext == nullptr) return;
  context_.AddRef();
  *ppImmediateContext = &context_;
}

HRESULT StandInDevice::GetAdapter(IDXGIAdapter** pAdapter) {
  if (pAdapter != nullptr) *pAdapter = nullptr;
  if (const HRESULT hr = detail::ScriptedHResult("IDXGIDevice::GetAdapter", Target()); FAILED(hr)) return hr;
  if (pAdapter == nullptr) return DXGI_ERROR_INVALID_CALL;
  adapter_.CopyTo(pAdapter);
  return S_OK;
}

HRESULT StandInDevice::SetGPUThreadPriority(INT Priority) {
  if (const HRESULT hr = detail::ScriptedHResult("IDXGIDevice::SetGPUThreadPriority", Target(),
                                                 "priority=" + std::to_string(Priority));
      FAILED(hr)) {
    return hr;
  }
  if (Priority < kLowestGpuThreadPriority || Priority > kHighestGpuThreadPriority) return E_INVALIDARG;
  gpu_thread_priority_.store(Priority, std::memory_order_release);
  return S_OK;
}

HRESULT StandInDevice::GetGPUThreadPriority(INT* pPriority) {
  if (pPriority == nullptr) return E_POINTER;
  *pPriority = gpu_thread_priority_.load(std::memory_order_acquire);
  return S_OK;
}

BOOL StandInDevice::SetMultithreadProtected(BOOL bMTProtect) {
  return multithread_protected_.exchange(bMTProtect != FALSE ? TRUE : FALSE, std::memory_order_acq_rel);
}

BOOL StandInDevice::GetMultithreadProtected() {
  return multithread_protected_.load(std::memory_order_acquire);
}

void StandInDevice::Remove(HRESULT reason) {
  removed_reason_.store(reason, std::memory_order_release);
}

}  // namespace winsim
