#pragma once

#include <mutex>

#include "platform/com_object.h"
#include "platform/winrt.h"

namespace winsim {

// The runtime's view of a Direct3D 11 device, as CreateDirect3D11DeviceFromDXGIDevice makes it.
class StandInDirect3DDevice final
    : public quorv::com::InspectableClass<
          quorv::com::ChainInterfaces<ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice,
                                      IInspectable>,
          ABI::Windows::Foundation::IClosable,
          Windows::Graphics::DirectX::Direct3D11::IDirect3DDxgiInterfaceAccess> {
 public:
  explicit StandInDirect3DDevice(Microsoft::WRL::ComPtr<ID3D11Device> device);

  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** p) override;

  // Null once closed.
  Microsoft::WRL::ComPtr<ID3D11Device> device() const;

 private:
  mutable std::mutex mutex_;
  Microsoft::WRL::ComPtr<ID3D11Device> device_;
};

}  // namespace winsim
