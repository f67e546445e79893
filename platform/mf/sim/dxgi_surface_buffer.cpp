#include "dxgi_surface_buffer.h"

#include <cstring>
#include <utility>

#include "platform/sim/scripted_hresult.h"

using Microsoft::WRL::ComPtr;

namespace winsim {
namespace {

bool Readable(const D3D11_TEXTURE2D_DESC& desc) {
  return desc.Usage == D3D11_USAGE_STAGING && (desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ) != 0;
}

// A buffer over a texture the CPU may write also writes its rows back.
D3D11_MAP MapTypeFor(const D3D11_TEXTURE2D_DESC& desc) {
  if (desc.Usage != D3D11_USAGE_STAGING) return D3D11_MAP_READ_WRITE;
  const bool write = (desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) != 0;
  if (!Readable(desc)) return D3D11_MAP_WRITE;
  return write ? D3D11_MAP_READ_WRITE : D3D11_MAP_READ;
}

}  // namespace

DxgiSurfaceBuffer::DxgiSurfaceBuffer(ComPtr<ID3D11Texture2D> texture, UINT subresource, bool bottom_up,
                                     TexturePixelLayout layout)
    : texture_(std::move(texture)),
      subresource_(subresource),
      bottom_up_(bottom_up),
      layout_(layout),
      max_length_(layout.row_bytes * layout.rows) {}

HRESULT DxgiSurfaceBuffer::Enter(std::string_view operation) {
  return detail::ScriptedHResult(operation, TargetOf(static_cast<IMFMediaBuffer*>(this)));
}

HRESULT DxgiSurfaceBuffer::Open(Mapping& mapping) {
  ComPtr<ID3D11Device> device;
  texture_->GetDevice(device.GetAddressOf());
  device->GetImmediateContext(mapping.context.GetAddressOf());
  D3D11_TEXTURE2D_DESC desc{};
  texture_->GetDesc(&desc);
  const D3D11_MAP type = MapTypeFor(desc);
  mapping.writable = type != D3D11_MAP_READ;
  mapping.mapped = texture_;
  if (desc.Usage != D3D11_USAGE_STAGING) {
    // Media Foundation reads a GPU texture through a staging copy, as any CPU reader must.
    D3D11_TEXTURE2D_DESC staging = desc;
    staging.MipLevels = 1;
    staging.ArraySize = 1;
    staging.Usage = D3D11_USAGE_STAGING;
    staging.BindFlags = 0;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    staging.MiscFlags = 0;
    mapping.mapped.Reset();
    if (const HRESULT hr = device->CreateTexture2D(&staging, nullptr, mapping.mapped.GetAddressOf());
        FAILED(hr))
      return hr;
    mapping.context->CopyResource(mapping.mapped.Get(), texture_.Get());
  }
  const UINT subresource = desc.Usage == D3D11_USAGE_STAGING ? subresource_ : 0;
  if (const HRESULT hr = mapping.context->Map(mapping.mapped.Get(), subresource, type, 0, &mapping.rows);
      FAILED(hr)) {
    return hr;
  }
  if (mapping.rows.RowPitch != layout_.row_bytes || bottom_up_) {
    mapping.packed.resize(max_length_);
    if (type != D3D11_MAP_WRITE) CopyRows(mapping, true);
  }
  return S_OK;
}

void DxgiSurfaceBuffer::Close(Mapping& mapping) {
  if (mapping.writable && !mapping.packed.empty()) CopyRows(mapping, false);
  D3D11_TEXTURE2D_DESC desc{};
  texture_->GetDesc(&desc);
  mapping.context->Unmap(mapping.mapped.Get(), desc.Usage == D3D11_USAGE_STAGING ? subresource_ : 0);
  if (mapping.mapped != texture_) mapping.context->CopyResource(texture_.Get(), mapping.mapped.Get());
}

void DxgiSurfaceBuffer::CopyRows(Mapping& mapping, bool to_packed) const {
  auto* mapped = static_cast<BYTE*>(mapping.rows.pData);
  for (UINT row = 0; row < layout_.rows; ++row) {
    const UINT packed_row = bottom_up_ ? layout_.rows - 1 - row : row;
    BYTE* packed = mapping.packed.data() + std::size_t{packed_row} * layout_.row_bytes;
    BYTE* in_mapping = mapped + std::size_t{row} * mapping.rows.RowPitch;
    if (to_packed) {
      std::memcpy(packed, in_mapping, layout_.row_bytes);
    } else {
      std::memcpy(in_mapping, packed, layout_.row_bytes);
    }
  }
}

HRESULT DxgiSurfaceBuffer::Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::Lock"); scripted != S_OK) return scripted;
  if (ppbBuffer == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (locks_ == 0) {
    Mapping mapping{};
    if (const HRESULT hr = Open(mapping); FAILED(hr)) return hr;
    mapping_ = std::move(mapping);
  }
  ++locks_;
  *ppbBuffer = mapping_->packed.empty() ? static_cast<BYTE*>(mapping_->rows.pData) : mapping_->packed.data();
  if (pcbMaxLength != nullptr) *pcbMaxLength = max_length_;
  if (pcbCurrentLength != nullptr) *pcbCurrentLength = current_length_;
  return S_OK;
}

HRESULT DxgiSurfaceBuffer::Unlock() {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::Unlock"); scripted != S_OK) return scripted;
  std::lock_guard lock(mutex_);
  if (locks_ == 0) return E_UNEXPECTED;
  if (--locks_ == 0) {
    Close(*mapping_);
    mapping_.reset();
  }
  return S_OK;
}

HRESULT DxgiSurfaceBuffer::GetCurrentLength(DWORD* pcbCurrentLength) {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::GetCurrentLength"); scripted != S_OK) return scripted;
  if (pcbCurrentLength == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *pcbCurrentLength = current_length_;
  return S_OK;
}

HRESULT DxgiSurfaceBuffer::SetCurrentLength(DWORD cbCurrentLength) {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::SetCurrentLength"); scripted != S_OK) return scripted;
  if (cbCurrentLength > max_length_) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  current_length_ = cbCurrentLength;
  return S_OK;
}

HRESULT DxgiSurfaceBuffer::GetMaxLength(DWORD* pcbMaxLength) {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::GetMaxLength"); scripted != S_OK) return scripted;
  if (pcbMaxLength == nullptr) return E_POINTER;
  *pcbMaxLength = max_length_;
  return S_OK;
}

HRESULT DxgiSurfaceBuffer::GetResource(REFIID riid, LPVOID* ppvObject) {
  if (const HRESULT scripted = Enter("IMFDXGIBuffer::GetResource"); scripted != S_OK) return scripted;
  if (ppvObject == nullptr) return E_POINTER;
  return texture_->QueryInterface(riid, ppvObject);
}

HRESULT DxgiSurfaceBuffer::GetSubresourceIndex(UINT* puSubresource) {
  if (const HRESULT scripted = Enter("IMFDXGIBuffer::GetSubresourceIndex"); scripted != S_OK) return scripted;
  if (puSubresource == nullptr) return E_POINTER;
  *puSubresource = subresource_;
  return S_OK;
}

}  // namespace winsim

HRESULT MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* punkSurface, UINT uSubresourceIndex,
                                  BOOL fBottomUpWhenLinear, IMFMediaBuffer** ppBuffer) {
  if (const auto scripted = winsim::detail::ScriptedCreate("MFCreateDXGISurfaceBuffer");
      scripted.answered()) {
    if (scripted.without_object && ppBuffer != nullptr) *ppBuffer = nullptr;
    return scripted.hr;
  }
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = nullptr;
  if (riid != __uuidof(ID3D11Texture2D) || punkSurface == nullptr) return E_INVALIDARG;
  ComPtr<ID3D11Texture2D> texture;
  if (const HRESULT hr = punkSurface->QueryInterface(IID_PPV_ARGS(texture.GetAddressOf())); FAILED(hr))
    return hr;
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  const auto layout = winsim::TexturePixelLayoutOf(texture.Get());
  if (!layout || uSubresourceIndex >= desc.MipLevels * desc.ArraySize) return E_INVALIDARG;
  auto buffer = quorv::com::Make<winsim::DxgiSurfaceBuffer>(std::move(texture), uSubresourceIndex,
                                                            fBottomUpWhenLinear != FALSE, *layout);
  if (!buffer) return E_OUTOFMEMORY;
  *ppBuffer = static_cast<IMFMediaBuffer*>(buffer.Detach());
  return S_OK;
}
