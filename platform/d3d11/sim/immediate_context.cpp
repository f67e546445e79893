/*
 * ImmediateContext records pipeline bindings in state_ under state_mutex_, checks Map, Unmap,
 * CopyResource and UpdateSubresource arguments, and hands Draw to DrawOnGpu. Most calls first go
 * to detail::OnCall, or to ScriptedHResult where a script may make them fail, with the context or
 * resource named by its pointer. After that, a removed device turns calls that touch resources
 * into no-ops or DXGI_ERROR_DEVICE_REMOVED. Resources and bindings of another type or another
 * device are treated as null.
 */
#include "immediate_context.h"

#include <string>

#include "gpu_draw.h"
#include "platform/sim/scripted_hresult.h"
#include "stand_in_buffer.h"
#include "stand_in_texture.h"

namespace winsim {
namespace {

// What the CPU access of a texture lets a mapping do. Staging textures take no discarding maps; those
// are for dynamic resources, which the stand-in does not map.
bool MapTypeAllowed(D3D11_MAP type, UINT cpu_access) {
  // Each map type needs the matching CPU access flags; READ_WRITE needs both, and any other type,
  // including WRITE_DISCARD, is refused.
  const bool read = (cpu_access & D3D11_CPU_ACCESS_READ) != 0;
  const bool write = (cpu_access & D3D11_CPU_ACCESS_WRITE) != 0;
  switch (type) {
    case D3D11_MAP_READ:
      return read;
    case D3D11_MAP_WRITE:
      return write;
    case D3D11_MAP_READ_WRITE:
      return read && write;
    default:
      return false;
  }
}

// Copies may change the view of the bits within one typeless family, never their layout.
DXGI_FORMAT CopyFamily(DXGI_FORMAT format) {
  // Only B8G8R8A8_UNORM_SRGB is folded onto B8G8R8A8_UNORM; every other pair of formats must match
  // exactly.
  return format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB ? DXGI_FORMAT_B8G8R8A8_UNORM : format;
}

// The two textures must agree in size, mip count, array size, sample count and format family, and
// an immutable destination is refused.
bool CopyCompatible(const D3D11_TEXTURE2D_DESC& dst, const D3D11_TEXTURE2D_DESC& src) {
  return dst.Width == src.Width && dst.Height == src.Height && dst.MipLevels == src.MipLevels &&
         dst.ArraySize == src.ArraySize && dst.SampleDesc.Count == src.SampleDesc.Count &&
         CopyFamily(dst.Format) == CopyFamily(src.Format) && dst.Usage != D3D11_USAGE_IMMUTABLE;
}

// Binds `count` objects from `start` on; what is not a stand-in object of `Own` binds as null, as
// Direct3D's runtime drops objects of another device.
template <class Own, class Interface, std::size_t kSlots>
void SetSlots(std::array<Own*, kSlots>& slots, UINT start, UINT count, Interface* const* objects) {
  // An out-of-range call changes nothing. Writing it as count > kSlots - start avoids overflow in
  // start + count: with 16 slots, start 14 and count 3 are rejected.
  if (start >= kSlots || count > kSlots - start) return;
  for (UINT i = 0; i < count; ++i) {
    // A null array unbinds the range, and an object of another type yields null from dynamic_cast.
    slots[start + i] = objects != nullptr ? dynamic_cast<Own*>(objects[i]) : nullptr;
  }
}

std::string SlotDetail(UINT start, UINT count) {
  return "start=" + std::to_string(start) + " count=" + std::to_string(count);
}

}  // namespace

// Both interface families resolve to this one object, and AddRef counts on the device, so the
// reference keeps the device alive.
HRESULT ImmediateContext::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11DeviceChild) ||
      riid == __uuidof(ID3D11DeviceContext)) {
    *ppvObject = static_cast<ID3D11DeviceContext*>(this);
    AddRef();
    return S_OK;
  }
  if (riid == __uuidof(ID3D11VideoContext) || riid == __uuidof(ID3D11VideoContext1)) {
    *ppvObject = static_cast<ID3D11VideoContext1*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

void ImmediateContext::GetDevice(ID3D11Device** ppDevice) {
  if (ppDevice == nullptr) return;
  device_.AddRef();
  *ppDevice = &device_;
}

// The dynamic_cast rejects foreign types and the device comparison rejects textures of other
// devices, so later code only sees this device's textures.
StandInTexture* ImmediateContext::OwnTexture(ID3D11Resource* resource) const {
  auto* texture = dynamic_cast<StandInTexture*>(resource);
  return texture != nullptr && texture->device() == &device_ ? texture : nullptr;
}

StandInBuffer* ImmediateContext::OwnBuffer(ID3D11Resource* resource) const {
  auto* buffer = dynamic_cast<StandInBuffer*>(resource);
  return buffer != nullptr && buffer->device() == &device_ ? buffer : nullptr;
}

std::uintptr_t ImmediateContext::Target() {
  return TargetOf(static_cast<ID3D11DeviceContext*>(this));
}

void ImmediateContext::PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                            ID3D11ShaderResourceView* const* ppShaderResourceViews) {
  detail::OnCall("ID3D11DeviceContext::PSSetShaderResources", Target(), SlotDetail(StartSlot, NumViews));
  std::lock_guard lock(state_mutex_);
  SetSlots(state_.pixel_views, StartSlot, NumViews, ppShaderResourceViews);
}

void ImmediateContext::PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const*, UINT) {
  detail::OnCall("ID3D11DeviceContext::PSSetShader", Target());
  std::lock_guard lock(state_mutex_);
  // A shader of another type binds as null, and DrawOnGpu then skips draws until a usable shader
  // is set.
  state_.pixel_shader = dynamic_cast<StandInPixelShader*>(pPixelShader);
}

void ImmediateContext::PSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                     ID3D11SamplerState* const* ppSamplers) {
  detail::OnCall("ID3D11DeviceContext::PSSetSamplers", Target(), SlotDetail(StartSlot, NumSamplers));
  std::lock_guard lock(state_mutex_);
  SetSlots(state_.pixel_samplers, StartSlot, NumSamplers, ppSamplers);
}

void ImmediateContext::VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const*, UINT) {
  detail::OnCall("ID3D11DeviceContext::VSSetShader", Target());
  std::lock_guard lock(state_mutex_);
  state_.vertex_shader = dynamic_cast<StandInVertexShader*>(pVertexShader);
}

void ImmediateContext::Draw(UINT VertexCount, UINT StartVertexLocation) {
  // A scripted failure loses the draw, the one way a void call can fail.
  if (FAILED(detail::ScriptedHResult(
          "ID3D11DeviceContext::Draw", Target(),
          "vertices=" + std::to_string(VertexCount) + " start=" + std::to_string(StartVertexLocation)))) {
    return;
  }
  // A removed device loses the draw without any message.
  if (FAILED(device_.GetDeviceRemovedReason())) return;
  // Holding the state while the GPU runs keeps what the draw reads from being released under it.
  std::lock_guard lock(state_mutex_);
  DrawOnGpu(state_, VertexCount, StartVertexLocation);
}

void ImmediateContext::PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                            ID3D11Buffer* const* ppConstantBuffers) {
  detail::OnCall("ID3D11DeviceContext::PSSetConstantBuffers", Target(), SlotDetail(StartSlot, NumBuffers));
  std::lock_guard lock(state_mutex_);
  SetSlots(state_.pixel_constant_buffers, StartSlot, NumBuffers, ppConstantBuffers);
}

// Only the call is recorded; nothing is stored in state_.
void ImmediateContext::IASetInputLayout(ID3D11InputLayout* pInputLayout) {
  // Draws take no vertex buffers in the stand-in, so there is never a layout to keep.
  detail::OnCall("ID3D11DeviceContext::IASetInputLayout", Target(),
                 pInputLayout == nullptr ? "layout=null" : "layout=set");
}

void ImmediateContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) {
  detail::OnCall("ID3D11DeviceContext::IASetPrimitiveTopology", Target(),
                 "topology=" + std::to_string(Topology));
  std::lock_guard lock(state_mutex_);
  state_.topology = Topology;
}

void ImmediateContext::OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                          ID3D11DepthStencilView*) {
  detail::OnCall("ID3D11DeviceContext::OMSetRenderTargets", Target(), SlotDetail(0, NumViews));
  // Too many views leaves the current binding as it was, not partly changed.
  if (NumViews > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT) return;
  std::lock_guard lock(state_mutex_);
  // Slots past NumViews are cleared: if three targets were bound and one is set now, slots 1 and 2
  // become null.
  state_.render_targets.fill(nullptr);
  SetSlots(state_.render_targets, 0, NumViews, ppRenderTargetViews);
}

void ImmediateContext::RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) {
  detail::OnCall("ID3D11DeviceContext::RSSetViewports", Target(), SlotDetail(0, NumViewports));
  if (NumViewports > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE) return;
  if (NumViewports > 0 && pViewports == nullptr) return;
  std::lock_guard lock(state_mutex_);
  // A count of zero empties the list, and DrawOnGpu then skips every draw until viewports are set
  // again.
  state_.viewports.assign(pViewports, pViewports + NumViewports);
}

void ImmediateContext::UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                         const D3D11_BOX* pDstBox, const void* pSrcData, UINT, UINT) {
  detail::OnCall("ID3D11DeviceContext::UpdateSubresource", TargetOf(pDstResource));
  if (FAILED(device_.GetDeviceRemovedReason())) return;
  // Constant buffers are updated whole; dynamic ones only through Map.
  StandInBuffer* buffer = OwnBuffer(pDstResource);
  // Only a default-usage buffer of this device, updated whole at subresource 0 with no box, is
  // written; any other call is silently ignored.
  if (buffer == nullptr || DstSubresource != 0 || pDstBox != nullptr || pSrcData == nullptr) return;
  if (buffer->desc().Usage != D3D11_USAGE_DEFAULT) return;
  buffer->Write(pSrcData);
}

// Clears every binding in state_ that points to `object`, under the same lock that Draw holds.
void ImmediateContext::Forget(const void* object) {
  std::lock_guard lock(state_mutex_);
  state_.Forget(object);
}

HRESULT ImmediateContext::Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                              D3D11_MAPPED_SUBRESOURCE* pMappedResource) {
  if (const HRESULT hr = detail::ScriptedHResult(
          "ID3D11DeviceContext::Map", TargetOf(pResource),
          "subresource=" + std::to_string(Subresource) + " type=" + std::to_string(MapType));
      FAILED(hr)) {
    return hr;
  }
  if (FAILED(device_.GetDeviceRemovedReason())) return DXGI_ERROR_DEVICE_REMOVED;
  if (pMappedResource == nullptr) return E_INVALIDARG;
  if (StandInBuffer* buffer = OwnBuffer(pResource); buffer != nullptr) {
    // Buffers map only as dynamic WRITE_DISCARD of subresource 0 with no flags.
    if (buffer->desc().Usage != D3D11_USAGE_DYNAMIC || MapType != D3D11_MAP_WRITE_DISCARD ||
        Subresource != 0 || MapFlags != 0) {
      return E_INVALIDARG;
    }
    return buffer->Map(pMappedResource);
  }
  StandInTexture* texture = OwnTexture(pResource);
  if (texture == nullptr) return E_INVALIDARG;
  const D3D11_TEXTURE2D_DESC& desc = texture->desc();
  if (desc.Usage != D3D11_USAGE_STAGING || !MapTypeAllowed(MapType, desc.CPUAccessFlags)) return E_INVALIDARG;
  // DO_NOT_WAIT is the only flag accepted.
  if ((MapFlags & ~static_cast<UINT>(D3D11_MAP_FLAG_DO_NOT_WAIT)) != 0) return E_INVALIDARG;
  // The stand-in holds the first mip level of each slice, which is all our code maps.
  if (Subresource % desc.MipLevels != 0 || Subresource / desc.MipLevels >= desc.ArraySize)
    return E_INVALIDARG;
  // A subresource is mip + slice * MipLevels: with MipLevels 3, subresource 6 maps slice 2, while
  // 7 (slice 2, mip 1) was rejected above.
  return texture->Map(MapType, Subresource / desc.MipLevels, pMappedResource);
}

void ImmediateContext::Unmap(ID3D11Resource* pResource, UINT Subresource) {
  detail::OnCall("ID3D11DeviceContext::Unmap", TargetOf(pResource),
                 "subresource=" + std::to_string(Subresource));
  if (StandInTexture* texture = OwnTexture(pResource); texture != nullptr) texture->Unmap(Subresource);
  // Both checks run, and whichever matches the resource is unmapped.
  if (StandInBuffer* buffer = OwnBuffer(pResource); buffer != nullptr && Subresource == 0) buffer->Unmap();
}

void ImmediateContext::CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) {
  // A scripted failure loses the copy, the one way a void call can fail.
  if (FAILED(detail::ScriptedHResult("ID3D11DeviceContext::CopyResource", TargetOf(pDstResource)))) return;
  if (FAILED(device_.GetDeviceRemovedReason())) return;
  StandInTexture* dst = OwnTexture(pDstResource);
  StandInTexture* src = OwnTexture(pSrcResource);
  // Copying a texture onto itself, or between incompatible textures, is ignored.
  if (dst == nullptr || src == nullptr || dst == src || !CopyCompatible(dst->desc(), src->desc())) return;
  // A copy while either texture is mapped is ignored, so the copy never changes pixels the CPU is
  // accessing.
  if (dst->mapped() || src->mapped()) return;
  dst->CopyPixelsFrom(*src);
}

}  // namespace winsim
