#pragma once

#include <atomic>
#include <cstdint>

#include "immediate_context.h"
#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/live_objects.h"
#include "platform/sim/scripted_hresult.h"
#include "shader_bytecode.h"

namespace winsim {

class StandInTexture;

// A Direct3D 11 device on a world adapter, with its DXGI side, the multithread protection switch and a
// video side, as a device on a hardware adapter has.
class StandInDevice final
    : public quorv::com::RuntimeClass<ID3D11Device, quorv::com::ChainInterfaces<IDXGIDevice, IDXGIObject>,
                                      ID3D10Multithread, ID3D11VideoDevice>,
      public LiveCounted<StandInDevice> {
 public:
  StandInDevice(Microsoft::WRL::ComPtr<IDXGIAdapter> adapter, D3D_FEATURE_LEVEL feature_level);

  // ID3D11Device
  HRESULT CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                       ID3D11Buffer** ppBuffer) override;
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                          ID3D11Texture2D** ppTexture2D) override;
  HRESULT CreateShaderResourceView(ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                   ID3D11ShaderResourceView** ppSRView) override;
  HRESULT CreateRenderTargetView(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                 ID3D11RenderTargetView** ppRTView) override;
  HRESULT CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                             ID3D11ClassLinkage* pClassLinkage, ID3D11VertexShader** ppVertexShader) override;
  HRESULT CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                            ID3D11ClassLinkage* pClassLinkage, ID3D11PixelShader** ppPixelShader) override;
  HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                             ID3D11SamplerState** ppSamplerState) override;
  HRESULT GetDeviceRemovedReason() override;
  void GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) override;

  // IDXGIDevice
  HRESULT GetAdapter(IDXGIAdapter** pAdapter) override;
  HRESULT SetGPUThreadPriority(INT Priority) override;
  HRESULT GetGPUThreadPriority(INT* pPriority) override;

  // ID3D10Multithread
  BOOL SetMultithreadProtected(BOOL bMTProtect) override;
  BOOL GetMultithreadProtected() override;

  // ID3D11VideoDevice (stand_in_video_device.cpp)
  HRESULT CreateVideoProcessor(ID3D11VideoProcessorEnumerator* pEnum, UINT RateConversionIndex,
                               ID3D11VideoProcessor** ppVideoProcessor) override;
  HRESULT CreateVideoProcessorInputView(ID3D11Resource* pResource, ID3D11VideoProcessorEnumerator* pEnum,
                                        const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* pDesc,
                                        ID3D11VideoProcessorInputView** ppVPIView) override;
  HRESULT CreateVideoProcessorOutputView(ID3D11Resource* pResource, ID3D11VideoProcessorEnumerator* pEnum,
                                         const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* pDesc,
                                         ID3D11VideoProcessorOutputView** ppVPOView) override;
  HRESULT CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* pDesc,
                                         ID3D11VideoProcessorEnumerator** ppEnum) override;

  void Remove(HRESULT reason);
  ImmediateContext& context() { return context_; }
  D3D_FEATURE_LEVEL feature_level() const { return feature_level_; }

 private:
  // Scripts and records name a device by its ID3D11Device pointer, whichever interface was called.
  std::uintptr_t Target() { return TargetOf(static_cast<ID3D11Device*>(this)); }
  // What a creating call answers before it looks at its arguments: the scripted result (a failure, or
  // success without an object), or the device's loss; S_OK and nothing answered to go on.
  detail::ScriptedCreation BeforeCreating(const char* operation);
  // The stand-in texture behind `resource` when it was made on this device, else null.
  StandInTexture* OwnTexture(ID3D11Resource* resource);
  // Whether `enumerator` is a stand-in enumerator of this device.
  bool OwnEnumerator(ID3D11VideoProcessorEnumerator* enumerator);
  template <class View, class Desc, class Interface>
  HRESULT CreateView(const char* operation, ID3D11Resource* resource, const Desc* desc, Interface** view);
  template <class Shader, class Interface>
  HRESULT CreateShader(const char* operation, ShaderStage stage, const void* bytecode, SIZE_T length,
                       Interface** shader);

  const Microsoft::WRL::ComPtr<IDXGIAdapter> adapter_;
  const D3D_FEATURE_LEVEL feature_level_;
  ImmediateContext context_{*this};
  // A device is used from any thread, so every setting is visible to all of them at once.
  std::atomic<HRESULT> removed_reason_{S_OK};
  std::atomic<INT> gpu_thread_priority_{0};
  std::atomic<BOOL> multithread_protected_{FALSE};
};

}  // namespace winsim
