#include "platform/sim/mf_control.h"

#include <ostream>

#include "colour_converter.h"
#include "h264_encoder.h"
#include "memory_buffer.h"
#include "stand_in_attributes.h"
#include "stand_in_sample.h"

namespace winsim {

MFLiveObjects CountLiveMFObjects() {
  return MFLiveObjects{.attribute_stores = LiveCount<StandInAttributes>(),
                       .media_types = LiveCount<StandInMediaType>(),
                       .samples = LiveCount<StandInSample>(),
                       .memory_buffers = LiveCount<MemoryBuffer>(),
                       .transforms = LiveCount<ColourConverter>() + LiveCount<H264Encoder>()};
}

std::ostream& operator<<(std::ostream& out, const MFLiveObjects& live) {
  return out << "{ attribute stores: " << live.attribute_stores << ", media types: " << live.media_types
             << ", samples: " << live.samples << ", memory buffers: " << live.memory_buffers
             << ", transforms: " << live.transforms << " }";
}

bool SignalOutputStreamChange(IMFTransform* encoder) {
  auto* stand_in = dynamic_cast<H264Encoder*>(encoder);
  if (stand_in == nullptr) return false;
  stand_in->SignalStreamChange();
  return true;
}

}  // namespace winsim
