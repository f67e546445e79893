#pragma once

#include <atomic>
#include <cstdint>

#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/live_objects.h"

namespace winsim {

class StandInDevice final : public quorv::com::RuntimeClass<ID3D11Device>, public LiveCounted<StandInDevice> {
 public:
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                          ID3D11Texture2D** ppTexture2D) override;
  HRESULT GetDeviceRemovedReason() override;

  void Remove(HRESULT reason);

 private:
  // A device is used from any thread, so the loss is visible to all of them at once.
  std::atomic<HRESULT> removed_reason_{S_OK};
};

}  // namespace winsim
