#pragma once

#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/live_objects.h"
#include "platform/sim/world.h"

namespace winsim {

// A monitor output of a world adapter, described as the world was when its adapter enumerated it.
class StandInOutput final
    : public quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IDXGIOutput, IDXGIObject>>,
      public LiveCounted<StandInOutput> {
 public:
  StandInOutput(const WorldOutput& output, WorldOutputPlace place);

  HRESULT GetDesc(DXGI_OUTPUT_DESC* pDesc) override;

 private:
  DXGI_OUTPUT_DESC desc_{};
};

}  // namespace winsim
