#pragma once

#include "pipeline_unbinding.h"
#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/live_objects.h"
#include "stand_in_texture.h"
#include "texture_layout.h"

namespace winsim {

// What a view sees of its texture: one plane of a run of slices, in the view's format. The stand-in
// keeps the first mip level only, which is the only one a view may name.
struct ViewedPlanes {
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  UINT plane = 0;
  PlaneLayout layout;
  UINT first_slice = 0;
  UINT slice_count = 1;
};

// A view keeps its texture alive and tells the context, when it goes, to drop it from the pipeline
// (pipeline_unbinding.h).
template <class Interface, class Desc>
class StandInView final
    : public quorv::com::RuntimeClass<quorv::com::ChainInterfaces<Interface, ID3D11View, ID3D11DeviceChild>>,
      public LiveCounted<StandInView<Interface, Desc>> {
 public:
  StandInView(Microsoft::WRL::ComPtr<ID3D11Texture2D> texture, const Desc& desc, const ViewedPlanes& planes)
      : texture_(std::move(texture)), desc_(desc), planes_(planes) {}
  ~StandInView() { UnbindFromPipeline(texture_.Get(), this); }

  void GetDevice(ID3D11Device** ppDevice) override { texture()->GetDevice(ppDevice); }
  void GetResource(ID3D11Resource** ppResource) override {
    if (ppResource == nullptr) return;
    texture_->AddRef();
    *ppResource = texture_.Get();
  }
  void GetDesc(Desc* pDesc) override {
    if (pDesc != nullptr) *pDesc = desc_;
  }

  StandInTexture* texture() const { return static_cast<StandInTexture*>(texture_.Get()); }
  const ViewedPlanes& planes() const { return planes_; }

 private:
  const Microsoft::WRL::ComPtr<ID3D11Texture2D> texture_;
  const Desc desc_;
  const ViewedPlanes planes_;
};

using StandInShaderResourceView = StandInView<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using StandInRenderTargetView = StandInView<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;

}  // namespace winsim
