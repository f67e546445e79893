#include "immediate_context.h"

namespace winsim {

HRESULT ImmediateContext::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11DeviceChild) ||
      riid == __uuidof(ID3D11DeviceContext)) {
    *ppvObject = static_cast<ID3D11DeviceContext*>(this);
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

}  // namespace winsim
