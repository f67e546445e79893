#pragma once

#include "platform/d3d11.h"

namespace winsim {

// The immediate context belongs to its device, as in Direct3D: there is one per device, it lives as long
// as the device, and a reference to it is a reference to the device. So it keeps no count of its own and
// is not a RuntimeClass object; its identity (IUnknown) is still its own.
class StandInTexture;

class ImmediateContext final : public ID3D11DeviceContext, public ID3D11VideoContext {
 public:
  explicit ImmediateContext(ID3D11Device& device) : device_(device) {}
  ImmediateContext(const ImmediateContext&) = delete;
  ImmediateContext& operator=(const ImmediateContext&) = delete;
  ~ImmediateContext() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return device_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return device_.Release(); }

  void GetDevice(ID3D11Device** ppDevice) override;

  HRESULT Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
              D3D11_MAPPED_SUBRESOURCE* pMappedResource) override;
  void Unmap(ID3D11Resource* pResource, UINT Subresource) override;
  void CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) override;

 private:
  // The stand-in texture behind `resource` when it was made on this context's device, else null.
  StandInTexture* OwnTexture(ID3D11Resource* resource) const;

  ID3D11Device& device_;
};

}  // namespace winsim
