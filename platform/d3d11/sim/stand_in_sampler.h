#pragma once

#include "pipeline_unbinding.h"
#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/live_objects.h"

namespace winsim {

class StandInSamplerState final
    : public quorv::com::RuntimeClass<quorv::com::ChainInterfaces<ID3D11SamplerState, ID3D11DeviceChild>>,
      public LiveCounted<StandInSamplerState> {
 public:
  StandInSamplerState(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_SAMPLER_DESC& desc)
      : device_(std::move(device)), desc_(desc) {}
  ~StandInSamplerState() { UnbindFromPipeline(this, this); }

  void GetDevice(ID3D11Device** ppDevice) override { device_.CopyTo(ppDevice); }
  void GetDesc(D3D11_SAMPLER_DESC* pDesc) override {
    // A null pointer is ignored, since this void method has no way to report an error.
    if (pDesc != nullptr) *pDesc = desc_;
  }
  const D3D11_SAMPLER_DESC& desc() const { return desc_; }

 private:
  const Microsoft::WRL::ComPtr<ID3D11Device> device_;
  const D3D11_SAMPLER_DESC desc_;
};

}  // namespace winsim
