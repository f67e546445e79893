#pragma once

#include <cstdint>

#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// A resource answers for its whole chain, as Direct3D resources do.
class StandInTexture final
    : public quorv::com::RuntimeClass<
          quorv::com::ChainInterfaces<ID3D11Texture2D, ID3D11Resource, ID3D11DeviceChild>>,
      public LiveCounted<StandInTexture> {
 public:
  // `desc` is already validated and completed (mip count resolved) by the device.
  StandInTexture(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_TEXTURE2D_DESC& desc);

  void GetDevice(ID3D11Device** ppDevice) override;
  void GetDesc(D3D11_TEXTURE2D_DESC* pDesc) override;

 private:
  // A resource keeps its device alive, as on Windows, so GetDevice always has one to hand out.
  const Microsoft::WRL::ComPtr<ID3D11Device> device_;
  const D3D11_TEXTURE2D_DESC desc_;
};

}  // namespace winsim
