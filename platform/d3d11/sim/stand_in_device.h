#pragma once

#include <atomic>
#include <cstdint>

#include "immediate_context.h"
#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// A Direct3D 11 device on a world adapter, with its DXGI side, the multithread protection switch and a
// video side, as a device on a hardware adapter has.
class StandInDevice final
    : public quorv::com::RuntimeClass<ID3D11Device, quorv::com::ChainInterfaces<IDXGIDevice, IDXGIObject>,
                                      ID3D10Multithread, ID3D11VideoDevice>,
      public LiveCounted<StandInDevice> {
 public:
  StandInDevice(Microsoft::WRL::ComPtr<IDXGIAdapter> adapter, D3D_FEATURE_LEVEL feature_level);

  // ID3D11Device
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                          ID3D11Texture2D** ppTexture2D) override;
  HRESULT GetDeviceRemovedReason() override;
  void GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) override;

  // IDXGIDevice
  HRESULT GetAdapter(IDXGIAdapter** pAdapter) override;
  HRESULT SetGPUThreadPriority(INT Priority) override;
  HRESULT GetGPUThreadPriority(INT* pPriority) override;

  // ID3D10Multithread
  BOOL SetMultithreadProtected(BOOL bMTProtect) override;
  BOOL GetMultithreadProtected() override;

  void Remove(HRESULT reason);
  D3D_FEATURE_LEVEL feature_level() const { return feature_level_; }

 private:
  // Scripts and records name a device by its ID3D11Device pointer, whichever interface was called.
  std::uintptr_t Target() { return TargetOf(static_cast<ID3D11Device*>(this)); }

  const Microsoft::WRL::ComPtr<IDXGIAdapter> adapter_;
  const D3D_FEATURE_LEVEL feature_level_;
  ImmediateContext context_{*this};
  // A device is used from any thread, so every setting is visible to all of them at once.
  std::atomic<HRESULT> removed_reason_{S_OK};
  std::atomic<INT> gpu_thread_priority_{0};
  std::atomic<BOOL> multithread_protected_{FALSE};
};

}  // namespace winsim
