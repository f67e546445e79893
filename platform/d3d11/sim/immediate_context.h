#pragma once

#include "platform/d3d11.h"

namespace winsim {

// The immediate context is part of its device, as in Direct3D: there is one per device, it lives as long
// as the device, and a reference to it is a reference to the device. So it keeps no count of its own and
// is not a RuntimeClass object; its identity (IUnknown) is still its own.
class ImmediateContext final : public ID3D11DeviceContext {
 public:
  explicit ImmediateContext(ID3D11Device& device) : device_(device) {}
  ImmediateContext(const ImmediateContext&) = delete;
  ImmediateContext& operator=(const ImmediateContext&) = delete;
  ~ImmediateContext() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return device_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return device_.Release(); }

  void GetDevice(ID3D11Device** ppDevice) override;

 private:
  ID3D11Device& device_;
};

}  // namespace winsim
