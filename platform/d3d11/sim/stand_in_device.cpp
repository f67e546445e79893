/*
 * Implements the device's creation calls and its DXGI and multithread settings. Each Create method
 * keeps one order: clear the out pointer, let BeforeCreating return a scripted answer or a removal
 * failure, validate the description against the rules below, return S_FALSE when no out pointer
 * was given, and only then construct the object with a counted reference to this device or
 * texture. Removal is an atomic HRESULT set by Remove and read by BeforeCreating and
 * GetDeviceRemovedReason. UnbindFromPipeline lets children that are going away clear themselves
 * from the immediate context.
 */
#include "stand_in_device.h"

#include <algorithm>
#include <bit>
#include <optional>

#include <string>
#include <utility>

#include "pipeline_unbinding.h"
#include "platform/sim/scripted_hresult.h"
#include "stand_in_buffer.h"
#include "stand_in_sampler.h"
#include "stand_in_shaders.h"
#include "stand_in_texture.h"
#include "stand_in_views.h"
#include "texture_layout.h"
#include "view_descriptions.h"

namespace winsim {
namespace {

// D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION and D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION of feature level 11.
constexpr UINT kMaxDimension = 16384;
// Both limits apply per axis and per array: a 16384-wide texture passes, 16385 fails.
constexpr UINT kMaxArraySize = 2048;

// Only these formats can be created; any other makes CreateTexture2D fail with E_INVALIDARG.
bool IsKnownFormat(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_NV12:
    case DXGI_FORMAT_P010:
    case DXGI_FORMAT_R16_UINT:
    case DXGI_FORMAT_Y410:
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
      // For example, a staging texture with READ|WRITE and no bind flags passes, but one with zero
      // CPU access or any bind flag fails.
      return desc.BindFlags == 0 && desc.CPUAccessFlags != 0 && (desc.CPUAccessFlags & ~kAnyAccess) == 0;
    case D3D11_USAGE_DYNAMIC:
      // Dynamic allows write only; READ or READ|WRITE is refused.
      return desc.CPUAccessFlags == D3D11_CPU_ACCESS_WRITE;
    default:
      // Default and immutable textures allow no CPU access at all.
      return desc.CPUAccessFlags == 0;
  }
}

UINT FullMipChain(UINT width, UINT height) {
  // bit_width of the larger side counts the halvings down to 1: for 1920x1080, bit_width(1920) is
  // 11, giving levels 1920, 960, and so on down to 3 and 1.
  return static_cast<UINT>(std::bit_width(std::max(width, height)));
}

// The checks the runtime makes before it creates anything; the completed description has the mip
// count resolved, which is what GetDesc reports afterwards.
bool CompleteTextureDesc(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                         D3D11_TEXTURE2D_DESC& completed) {
  // Zero and oversize dimensions fail first; `completed` is untouched on every failure.
  if (desc.Width == 0 || desc.Height == 0 || desc.Width > kMaxDimension || desc.Height > kMaxDimension) {
    return false;
  }
  if (desc.ArraySize == 0 || desc.ArraySize > kMaxArraySize) return false;
  if (desc.SampleDesc.Count == 0) return false;
  if (!IsKnownFormat(desc.Format)) return false;
  if (IsPlanar420(desc.Format) && (desc.Width % 2 != 0 || desc.Height % 2 != 0)) return false;
  // An immutable texture can never be written later, so it needs its contents now.
  if (desc.Usage == D3D11_USAGE_IMMUTABLE && initial_data == nullptr) return false;
  if (!CpuAccessFitsUsage(desc)) return false;
  if (initial_data != nullptr &&
      (initial_data->pSysMem == nullptr || initial_data->SysMemPitch < LayoutOf(desc).row_bytes)) {
    return false;
  }
  const UINT full_chain = FullMipChain(desc.Width, desc.Height);
  // Asking for more levels than the full chain fails: 16x16 allows at most 5 (16, 8, 4, 2, 1).
  if (desc.MipLevels > full_chain) return false;
  completed = desc;
  // Zero means the full chain, resolved here so GetDesc reports the actual count.
  if (completed.MipLevels == 0) completed.MipLevels = full_chain;
  return true;
}

// The stand-in makes constant buffers only. Direct3D wants them on their own bind flag, in whole
// 16-byte registers and at most 4096 of them; the CPU writes a default one with UpdateSubresource and
// maps a dynamic one for writing.
bool IsValidConstantBuffer(const D3D11_BUFFER_DESC& desc) {
  constexpr UINT kRegisterBytes = 16;
  // For example, 100 bytes fails as it is not a multiple of 16, 112 passes, and the ceiling is
  // 4096 registers of 16 bytes, 65536 bytes.
  if (desc.BindFlags != D3D11_BIND_CONSTANT_BUFFER || desc.ByteWidth == 0 ||
      desc.ByteWidth % kRegisterBytes != 0 ||
      desc.ByteWidth > D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * kRegisterBytes || desc.MiscFlags != 0) {
    return false;
  }
  switch (desc.Usage) {
    case D3D11_USAGE_DYNAMIC:
      return desc.CPUAccessFlags == D3D11_CPU_ACCESS_WRITE;
    case D3D11_USAGE_DEFAULT:
    case D3D11_USAGE_IMMUTABLE:
      return desc.CPUAccessFlags == 0;
    // Staging buffers, and any other usage, are refused.
    default:
      return false;
  }
}

bool IsValidSampler(const D3D11_SAMPLER_DESC& desc) {
  const auto valid_address = [](D3D11_TEXTURE_ADDRESS_MODE mode) {
    // Relies on the address modes being consecutive enumerators from WRAP to MIRROR_ONCE.
    return mode >= D3D11_TEXTURE_ADDRESS_WRAP && mode <= D3D11_TEXTURE_ADDRESS_MIRROR_ONCE;
  };
  // Only point, linear with point mip, and full linear filtering are accepted; anisotropic and
  // comparison filters fail.
  const bool known_filter = desc.Filter == D3D11_FILTER_MIN_MAG_MIP_POINT ||
                            desc.Filter == D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT ||
                            desc.Filter == D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  return known_filter && valid_address(desc.AddressU) && valid_address(desc.AddressV) &&
         valid_address(desc.AddressW) && desc.MaxAnisotropy <= 16 && desc.MinLOD <= desc.MaxLOD;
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
  // Cleared first so every failure leaves the caller's pointer null.
  if (ppTexture2D != nullptr) *ppTexture2D = nullptr;
  if (const auto before = BeforeCreating("ID3D11Device::CreateTexture2D"); before.answered())
    return before.hr;
  D3D11_TEXTURE2D_DESC completed{};
  if (pDesc == nullptr || !CompleteTextureDesc(*pDesc, pInitialData, completed)) return E_INVALIDARG;
  // A null out pointer asks only for validation: a valid description returns S_FALSE and creates
  // nothing.
  if (ppTexture2D == nullptr) return S_FALSE;
  *ppTexture2D =
      quorv::com::Make<StandInTexture>(Microsoft::WRL::ComPtr<ID3D11Device>(this), completed, pInitialData)
          .Detach();
  // A null result from Make is reported as E_OUTOFMEMORY.
  return *ppTexture2D != nullptr ? S_OK : E_OUTOFMEMORY;
}

detail::ScriptedCreation StandInDevice::BeforeCreating(const char* operation) {
  // A scripted answer is returned even when the device is already removed.
  if (const auto scripted = detail::ScriptedCreate(operation, Target()); scripted.answered()) return scripted;
  // Any failing reason stored by Remove blocks creation; a Remove with a success code does not.
  if (FAILED(removed_reason_.load(std::memory_order_acquire))) return {.hr = DXGI_ERROR_DEVICE_REMOVED};
  return {};
}

StandInTexture* StandInDevice::OwnTexture(ID3D11Resource* resource) {
  auto* texture = dynamic_cast<StandInTexture*>(resource);
  return texture != nullptr && texture->device() == static_cast<ID3D11Device*>(this) ? texture : nullptr;
}

HRESULT StandInDevice::CreateBuffer(const D3D11_BUFFER_DESC* pDesc,
                                    const D3D11_SUBRESOURCE_DATA* pInitialData, ID3D11Buffer** ppBuffer) {
  if (ppBuffer != nullptr) *ppBuffer = nullptr;
  if (const auto before = BeforeCreating("ID3D11Device::CreateBuffer"); before.answered()) return before.hr;
  if (pDesc == nullptr || !IsValidConstantBuffer(*pDesc)) return E_INVALIDARG;
  // Given initial data must point somewhere; without any, an immutable buffer is refused since
  // nothing could fill it later.
  if (pInitialData != nullptr ? pInitialData->pSysMem == nullptr : pDesc->Usage == D3D11_USAGE_IMMUTABLE)
    return E_INVALIDARG;
  if (ppBuffer == nullptr) return S_FALSE;
  *ppBuffer =
      quorv::com::Make<StandInBuffer>(Microsoft::WRL::ComPtr<ID3D11Device>(this), *pDesc, pInitialData)
          .Detach();
  return *ppBuffer != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Shared by the view creators: only textures of this device are accepted, and ResolveView checks
// `desc` against the texture's description, writes the resolved description to `completed` and
// returns the planes the view covers, or nothing when they do not fit.
template <class View, class Desc, class Interface>
HRESULT StandInDevice::CreateView(const char* operation, ID3D11Resource* resource, const Desc* desc,
                                  Interface** view) {
  if (view != nullptr) *view = nullptr;
  if (const auto before = BeforeCreating(operation); before.answered()) return before.hr;
  StandInTexture* texture = OwnTexture(resource);
  if (texture == nullptr) return E_INVALIDARG;
  Desc completed{};
  const std::optional<ViewedPlanes> planes = ResolveView(texture->desc(), desc, completed);
  if (!planes) return E_INVALIDARG;
  if (view == nullptr) return S_FALSE;
  *view =
      quorv::com::Make<View>(Microsoft::WRL::ComPtr<ID3D11Texture2D>(texture), completed, *planes).Detach();
  return *view != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT StandInDevice::CreateShaderResourceView(ID3D11Resource* pResource,
                                                const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                                ID3D11ShaderResourceView** ppSRView) {
  return CreateView<StandInShaderResourceView>("ID3D11Device::CreateShaderResourceView", pResource, pDesc,
                                               ppSRView);
}

HRESULT StandInDevice::CreateRenderTargetView(ID3D11Resource* pResource,
                                              const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                              ID3D11RenderTargetView** ppRTView) {
  return CreateView<StandInRenderTargetView>("ID3D11Device::CreateRenderTargetView", pResource, pDesc,
                                             ppRTView);
}

template <class Shader, class Interface>
HRESULT StandInDevice::CreateShader(const char* operation, ShaderStage stage, const void* bytecode,
                                    SIZE_T length, Interface** shader) {
  if (shader != nullptr) *shader = nullptr;
  if (const auto before = BeforeCreating(operation); before.answered()) return before.hr;
  // Bytes that D3DCompile did not make for this stage are refused, as Direct3D refuses what is not DXBC
  // of the shader's kind.
  std::optional<ShaderBytecode> parsed = Deserialize(bytecode, length);
  // A stage mismatch, such as pixel-shader bytecode passed to CreateVertexShader, is refused the
  // same as bytes that do not parse.
  if (!parsed || parsed->stage != stage) return E_INVALIDARG;
  if (shader == nullptr) return S_FALSE;
  *shader = quorv::com::Make<Shader>(Microsoft::WRL::ComPtr<ID3D11Device>(this), std::move(*parsed)).Detach();
  return *shader != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT StandInDevice::CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                          ID3D11ClassLinkage*, ID3D11VertexShader** ppVertexShader) {
  return CreateShader<StandInVertexShader>("ID3D11Device::CreateVertexShader", ShaderStage::kVertex,
                                           pShaderBytecode, BytecodeLength, ppVertexShader);
}

HRESULT StandInDevice::CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                         ID3D11ClassLinkage*, ID3D11PixelShader** ppPixelShader) {
  return CreateShader<StandInPixelShader>("ID3D11Device::CreatePixelShader", ShaderStage::kPixel,
                                          pShaderBytecode, BytecodeLength, ppPixelShader);
}

HRESULT StandInDevice::CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                          ID3D11SamplerState** ppSamplerState) {
  if (ppSamplerState != nullptr) *ppSamplerState = nullptr;
  if (const auto before = BeforeCreating("ID3D11Device::CreateSamplerState"); before.answered())
    return before.hr;
  if (pSamplerDesc == nullptr || !IsValidSampler(*pSamplerDesc)) return E_INVALIDARG;
  if (ppSamplerState == nullptr) return S_FALSE;
  *ppSamplerState =
      quorv::com::Make<StandInSamplerState>(Microsoft::WRL::ComPtr<ID3D11Device>(this), *pSamplerDesc)
          .Detach();
  return *ppSamplerState != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Finds the child's device through GetDevice and, only when it is a StandInDevice, asks that
// device's immediate context to forget `object`; children of any other device are skipped.
void UnbindFromPipeline(ID3D11DeviceChild* child, const void* object) {
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  child->GetDevice(device.GetAddressOf());
  if (auto* stand_in = dynamic_cast<StandInDevice*>(device.Get()); stand_in != nullptr)
    stand_in->context().Forget(object);
}

HRESULT StandInDevice::GetDeviceRemovedReason() {
  return removed_reason_.load(std::memory_order_acquire);
}

void StandInDevice::GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) {
  // A null out pointer is ignored, as the method has no way to report it.
  if (ppImmediateContext == nullptr) return;
  // The context is a member of the device rather than a separate object, and the AddRef here
  // matches the Release the caller owes.
  context_.AddRef();
  *ppImmediateContext = &context_;
}

HRESULT StandInDevice::GetAdapter(IDXGIAdapter** pAdapter) {
  if (pAdapter != nullptr) *pAdapter = nullptr;
  // The script is consulted before the null check, so a scripted failure is returned even for a
  // null pointer.
  if (const HRESULT hr = detail::ScriptedHResult("IDXGIDevice::GetAdapter", Target()); FAILED(hr)) return hr;
  if (pAdapter == nullptr) return DXGI_ERROR_INVALID_CALL;
  adapter_.CopyTo(pAdapter);
  return S_OK;
}

HRESULT StandInDevice::SetGPUThreadPriority(INT Priority) {
  // The script is given the requested value, as in priority=3, so a script can fail particular
  // priorities.
  if (const HRESULT hr = detail::ScriptedHResult("IDXGIDevice::SetGPUThreadPriority", Target(),
                                                 "priority=" + std::to_string(Priority));
      FAILED(hr)) {
    return hr;
  }
  // The range check comes after the script; -8 or 8 fails and leaves the stored priority
  // unchanged.
  if (Priority < kLowestGpuThreadPriority || Priority > kHighestGpuThreadPriority) return E_INVALIDARG;
  gpu_thread_priority_.store(Priority, std::memory_order_release);
  return S_OK;
}

HRESULT StandInDevice::GetGPUThreadPriority(INT* pPriority) {
  // No scripted result here: the getter only reads the last accepted priority, which is 0 before
  // any set.
  if (pPriority == nullptr) return E_POINTER;
  *pPriority = gpu_thread_priority_.load(std::memory_order_acquire);
  return S_OK;
}

BOOL StandInDevice::SetMultithreadProtected(BOOL bMTProtect) {
  // Any nonzero argument is stored as TRUE, and the previous setting is returned, FALSE on the
  // first call.
  return multithread_protected_.exchange(bMTProtect != FALSE ? TRUE : FALSE, std::memory_order_acq_rel);
}

BOOL StandInDevice::GetMultithreadProtected() {
  return multithread_protected_.load(std::memory_order_acquire);
}

void StandInDevice::Remove(HRESULT reason) {
  // Once a failing reason is stored, every creation through BeforeCreating returns
  // DXGI_ERROR_DEVICE_REMOVED and GetDeviceRemovedReason reports the reason; only another Remove
  // changes it.
  removed_reason_.store(reason, std::memory_order_release);
}

}  // namespace winsim
