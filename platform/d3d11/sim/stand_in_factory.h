#pragma once

#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// Enumerates the adapters of the world as it is at each call.
class StandInFactory final
    : public quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IDXGIFactory1, IDXGIFactory, IDXGIObject>>,
      public LiveCounted<StandInFactory> {
 public:
  HRESULT EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) override;
};

}  // namespace winsim
