#include "platform/sim/mf_control.h"

#include <ostream>

#include "async_result.h"
#include "colour_converter.h"
#include "descriptors.h"
#include "dxgi_surface_buffer.h"
#include "event_queue.h"
#include "h264_decoder.h"
#include "h264_encoder.h"
#include "hardware_encoder.h"
#include "media_event.h"
#include "memory_buffer.h"
#include "stand_in_attributes.h"
#include "stand_in_sample.h"
#include "transform_activate.h"

namespace winsim {

MFLiveObjects CountLiveMFObjects() {
  return MFLiveObjects{
      .attribute_stores = LiveCount<StandInAttributes>(),
      .media_types = LiveCount<StandInMediaType>(),
      .samples = LiveCount<StandInSample>(),
      .memory_buffers = LiveCount<MemoryBuffer>(),
      .transforms = LiveCount<ColourConverter>() + LiveCount<H264Encoder>() + LiveCount<H264Decoder>() +
                    LiveCount<HardwareEncoder>(),
      .activates = LiveCount<TransformActivate>(),
      .dxgi_surface_buffers = LiveCount<DxgiSurfaceBuffer>(),
      .event_queues = LiveCount<EventQueue>(),
      .events = LiveCount<MediaEvent>(),
      .async_results = LiveCount<AsyncResult>(),
      .descriptors =
          LiveCount<PresentationDescriptor>() + LiveCount<StreamDescriptor>() + LiveCount<MediaTypeHandler>(),
      .transforms_released_without_shutdown = detail::HardwareEncodersReleasedWithoutShutdown()};
}

std::ostream& operator<<(std::ostream& out, const MFLiveObjects& live) {
  return out << "{ attribute stores: " << live.attribute_stores << ", media types: " << live.media_types
             << ", samples: " << live.samples << ", memory buffers: " << live.memory_buffers
             << ", transforms: " << live.transforms << ", activation objects: " << live.activates
             << ", DXGI surface buffers: " << live.dxgi_surface_buffers
             << ", event queues: " << live.event_queues << ", events: " << live.events
             << ", async results: " << live.async_results << ", descriptors: " << live.descriptors
             << ", transforms released without shutdown: " << live.transforms_released_without_shutdown
             << " }";
}

bool SignalOutputStreamChange(IMFTransform* encoder) {
  if (auto* software = dynamic_cast<H264Encoder*>(encoder); software != nullptr) {
    software->SignalStreamChange();
    return true;
  }
  if (auto* hardware = dynamic_cast<HardwareEncoder*>(encoder); hardware != nullptr) {
    hardware->SignalStreamChange();
    return true;
  }
  return false;
}

}  // namespace winsim
