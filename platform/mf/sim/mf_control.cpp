#include "platform/sim/mf_control.h"

#include <ostream>

#include "dxgi_surface_buffer.h"
#include "memory_buffer.h"
#include "stand_in_attributes.h"
#include "stand_in_sample.h"

namespace winsim {

MFLiveObjects CountLiveMFObjects() {
  return MFLiveObjects{.attribute_stores = LiveCount<StandInAttributes>(),
                       .media_types = LiveCount<StandInMediaType>(),
                       .samples = LiveCount<StandInSample>(),
                       .memory_buffers = LiveCount<MemoryBuffer>(),
                       .dxgi_surface_buffers = LiveCount<DxgiSurfaceBuffer>()};
}

std::ostream& operator<<(std::ostream& out, const MFLiveObjects& live) {
  return out << "{ attribute stores: " << live.attribute_stores << ", media types: " << live.media_types
             << ", samples: " << live.samples << ", memory buffers: " << live.memory_buffers
             << ", transforms: " << live.transforms << ", DXGI surface buffers: " << live.dxgi_surface_buffers
             << " }";
}

bool SignalOutputStreamChange(IMFTransform* encoder) {
  // Declarations first; the transforms follow.
  static_cast<void>(encoder);
  return false;
}

}  // namespace winsim
