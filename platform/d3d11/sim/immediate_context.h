#pragma once

#include <cstdint>
#include <mutex>

#include "pipeline_state.h"
#include "platform/d3d11.h"

namespace winsim {

// The immediate context belongs to its device, as in Direct3D: there is one per device, it lives as long
// as the device, and a reference to it is a reference to the device. So it keeps no count of its own and
// is not a RuntimeClass object; its identity (IUnknown) is still its own.
class StandInTexture;
class StandInBuffer;

class ImmediateContext final : public ID3D11DeviceContext, public ID3D11VideoContext1 {
 public:
  explicit ImmediateContext(ID3D11Device& device) : device_(device) {}
  ImmediateContext(const ImmediateContext&) = delete;
  ImmediateContext& operator=(const ImmediateContext&) = delete;
  ~ImmediateContext() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return device_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return device_.Release(); }

  void GetDevice(ID3D11Device** ppDevice) override;

  void PSSetShaderResources(UINT StartSlot, UINT NumViews,
                            ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
  void PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                   UINT NumClassInstances) override;
  void PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers) override;
  void VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const* ppClassInstances,
                   UINT NumClassInstances) override;
  void Draw(UINT VertexCount, UINT StartVertexLocation) override;
  HRESULT Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
              D3D11_MAPPED_SUBRESOURCE* pMappedResource) override;
  void Unmap(ID3D11Resource* pResource, UINT Subresource) override;
  void PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers) override;
  void IASetInputLayout(ID3D11InputLayout* pInputLayout) override;
  void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) override;
  void OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                          ID3D11DepthStencilView* pDepthStencilView) override;
  void RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) override;
  void CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) override;
  void UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, const D3D11_BOX* pDstBox,
                         const void* pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch) override;

  // ID3D11VideoContext1 (video_context.cpp). The settings go to stream 0 of a stand-in processor, the one
  // stream it has; other streams and other processors are ignored.
  void VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor* pVideoProcessor, UINT StreamIndex, BOOL Enable,
                                         const RECT* pRect) override;
  void VideoProcessorSetStreamDestRect(ID3D11VideoProcessor* pVideoProcessor, UINT StreamIndex, BOOL Enable,
                                       const RECT* pRect) override;
  void VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor* pVideoProcessor, UINT StreamIndex,
                                                 BOOL Enable) override;
  HRESULT VideoProcessorBlt(ID3D11VideoProcessor* pVideoProcessor, ID3D11VideoProcessorOutputView* pView,
                            UINT OutputFrame, UINT StreamCount,
                            const D3D11_VIDEO_PROCESSOR_STREAM* pStreams) override;
  void VideoProcessorSetOutputColorSpace1(ID3D11VideoProcessor* pVideoProcessor,
                                          DXGI_COLOR_SPACE_TYPE ColorSpace) override;
  void VideoProcessorSetStreamColorSpace1(ID3D11VideoProcessor* pVideoProcessor, UINT StreamIndex,
                                          DXGI_COLOR_SPACE_TYPE ColorSpace) override;

  // See pipeline_unbinding.h.
  void Forget(const void* object);

 private:
  // The stand-in texture (buffer) behind `resource` when it was made on this context's device, else null.
  StandInTexture* OwnTexture(ID3D11Resource* resource) const;
  StandInBuffer* OwnBuffer(ID3D11Resource* resource) const;
  // Scripts and records name the context by its ID3D11DeviceContext pointer.
  std::uintptr_t Target();

  ID3D11Device& device_;
  // The context is used from one thread at a time, but children unbind themselves from whichever
  // thread releases them last.
  std::mutex state_mutex_;
  PipelineState state_;
};

}  // namespace winsim
