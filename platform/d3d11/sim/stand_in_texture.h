#pragma once

#include <cstdint>

#include "platform/d3d11.h"
#include "platform/sim/com_object.h"

namespace winsim {

class StandInTexture final : public ComObject<ID3D11Texture2D> {
 public:
  // `desc` is already validated and completed (mip count resolved) by the device.
  StandInTexture(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_TEXTURE2D_DESC& desc);
  ~StandInTexture() override;

  void GetDevice(ID3D11Device** ppDevice) override;
  void GetDesc(D3D11_TEXTURE2D_DESC* pDesc) override;

  static std::int64_t LiveCount();

 private:
  // A resource keeps its device alive, as on Windows, so GetDevice always has one to hand out.
  const Microsoft::WRL::ComPtr<ID3D11Device> device_;
  const D3D11_TEXTURE2D_DESC desc_;
};

}  // namespace winsim
