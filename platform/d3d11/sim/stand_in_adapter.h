#pragma once

#include <cstddef>

#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/live_objects.h"
#include "platform/sim/world.h"

namespace winsim {

// A display adapter of the world, as the world was when it was enumerated. Every enumeration makes a new
// object; they compare equal by LUID, as on Windows.
class StandInAdapter final
    : public quorv::com::RuntimeClass<
          quorv::com::ChainInterfaces<IDXGIAdapter2, IDXGIAdapter1, IDXGIAdapter, IDXGIObject>>,
      public LiveCounted<StandInAdapter> {
 public:
  // The adapter DXGI lists at this index in the current world, or empty past the end.
  static Microsoft::WRL::ComPtr<StandInAdapter> FromWorld(std::size_t dxgi_index);

  StandInAdapter(const WorldAdapter& adapter, std::size_t world_index);

  HRESULT EnumOutputs(UINT Output, IDXGIOutput** ppOutput) override;
  HRESULT GetDesc1(DXGI_ADAPTER_DESC1* pDesc) override;
  HRESULT GetDesc2(DXGI_ADAPTER_DESC2* pDesc) override;

 private:
  std::uintptr_t Target() { return TargetOf(static_cast<IDXGIAdapter*>(this)); }

  const WorldAdapter adapter_;
  const std::size_t world_index_;
  DXGI_ADAPTER_DESC2 desc_{};
};

}  // namespace winsim
