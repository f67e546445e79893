#include "direct3d_device.h"

#include <utility>

#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {

StandInDirect3DDevice::StandInDirect3DDevice(Microsoft::WRL::ComPtr<ID3D11Device> device)
    : device_(std::move(device)) {}

HRESULT StandInDirect3DDevice::Close() {
  std::lock_guard lock(mutex_);
  device_ = nullptr;
  return S_OK;
}

HRESULT StandInDirect3DDevice::GetInterface(REFIID iid, void** p) {
  if (p == nullptr) return E_POINTER;
  *p = nullptr;
  const auto device = this->device();
  if (!device) return RO_E_CLOSED;
  return device->QueryInterface(iid, p);
}

Microsoft::WRL::ComPtr<ID3D11Device> StandInDirect3DDevice::device() const {
  std::lock_guard lock(mutex_);
  return device_;
}

}  // namespace winsim

HRESULT WINAPI CreateDirect3D11DeviceFromDXGIDevice(IDXGIDevice* dxgiDevice, IInspectable** graphicsDevice) {
  if (graphicsDevice == nullptr) return E_POINTER;
  *graphicsDevice = nullptr;
  if (const auto scripted = winsim::detail::ScriptedCreate("CreateDirect3D11DeviceFromDXGIDevice",
                                                           winsim::TargetOf(dxgiDevice));
      scripted.answered())
    return scripted.hr;
  if (dxgiDevice == nullptr) return E_INVALIDARG;
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  if (FAILED(dxgiDevice->QueryInterface(IID_PPV_ARGS(device.ReleaseAndGetAddressOf())))) return E_INVALIDARG;
  auto wrapped = quorv::com::Make<winsim::StandInDirect3DDevice>(std::move(device));
  if (!wrapped) return E_OUTOFMEMORY;
  *graphicsDevice =
      static_cast<ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice*>(wrapped.Detach());
  return S_OK;
}
