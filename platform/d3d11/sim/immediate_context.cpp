#include "immediate_context.h"

#include <string>

#include "platform/sim/scripted_hresult.h"
#include "stand_in_texture.h"

namespace winsim {
namespace {

// What the CPU access of a texture lets a mapping do. Staging textures take no discarding maps; those
// are for dynamic resources, which the stand-in does not map.
bool MapTypeAllowed(D3D11_MAP type, UINT cpu_access) {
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
  return format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB ? DXGI_FORMAT_B8G8R8A8_UNORM : format;
}

bool CopyCompatible(const D3D11_TEXTURE2D_DESC& dst, const D3D11_TEXTURE2D_DESC& src) {
  return dst.Width == src.Width && dst.Height == src.Height && dst.MipLevels == src.MipLevels &&
         dst.ArraySize == src.ArraySize && dst.SampleDesc.Count == src.SampleDesc.Count &&
         CopyFamily(dst.Format) == CopyFamily(src.Format) && dst.Usage != D3D11_USAGE_IMMUTABLE;
}

}  // namespace

HRESULT ImmediateContext::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11DeviceChild) ||
      riid == __uuidof(ID3D11DeviceContext)) {
    *ppvObject = static_cast<ID3D11DeviceContext*>(this);
    AddRef();
    return S_OK;
  }
  if (riid == __uuidof(ID3D11VideoContext)) {
    *ppvObject = static_cast<ID3D11VideoContext*>(this);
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

StandInTexture* ImmediateContext::OwnTexture(ID3D11Resource* resource) const {
  auto* texture = dynamic_cast<StandInTexture*>(resource);
  return texture != nullptr && texture->device() == &device_ ? texture : nullptr;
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
  StandInTexture* texture = OwnTexture(pResource);
  if (texture == nullptr || pMappedResource == nullptr) return E_INVALIDARG;
  const D3D11_TEXTURE2D_DESC& desc = texture->desc();
  if (desc.Usage != D3D11_USAGE_STAGING || !MapTypeAllowed(MapType, desc.CPUAccessFlags)) return E_INVALIDARG;
  if ((MapFlags & ~static_cast<UINT>(D3D11_MAP_FLAG_DO_NOT_WAIT)) != 0) return E_INVALIDARG;
  // The stand-in holds the pixels of the first subresource only, which is all our code maps.
  if (Subresource != 0) return E_INVALIDARG;
  return texture->Map(MapType, pMappedResource);
}

void ImmediateContext::Unmap(ID3D11Resource* pResource, UINT Subresource) {
  detail::OnCall("ID3D11DeviceContext::Unmap", TargetOf(pResource),
                 "subresource=" + std::to_string(Subresource));
  if (StandInTexture* texture = OwnTexture(pResource); texture != nullptr && Subresource == 0)
    texture->Unmap();
}

void ImmediateContext::CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) {
  // A scripted failure loses the copy, the one way a void call can fail.
  if (FAILED(detail::ScriptedHResult("ID3D11DeviceContext::CopyResource", TargetOf(pDstResource)))) return;
  if (FAILED(device_.GetDeviceRemovedReason())) return;
  StandInTexture* dst = OwnTexture(pDstResource);
  StandInTexture* src = OwnTexture(pSrcResource);
  if (dst == nullptr || src == nullptr || dst == src || !CopyCompatible(dst->desc(), src->desc())) return;
  if (dst->mapped() || src->mapped()) return;
  dst->CopyPixelsFrom(*src);
}

}  // namespace winsim
