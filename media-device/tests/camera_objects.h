#pragma once

// The frame server's side of the camera, in the test process: the class factory, sources and the events
// they queue.

#include <platform/com.h>
#include <platform/mf.h>

#include <string>
#include <vector>

namespace quorv::vcam::test {

Microsoft::WRL::ComPtr<IClassFactory> class_factory();
// A new source through the class factory; empty (with a test failure) when creation fails.
Microsoft::WRL::ComPtr<IMFMediaSource2> create_source();

struct QueuedEvent {
  MediaEventType type = MEUnknown;
  HRESULT status = S_OK;
  GUID extended_type{};
  VARTYPE value_type = VT_EMPTY;
  // The value when it is an interface.
  Microsoft::WRL::ComPtr<IUnknown> object;
};

// Every event queued so far, without waiting.
std::vector<QueuedEvent> take_events(IMFMediaEventGenerator* generator);
std::vector<MediaEventType> event_types(const std::vector<QueuedEvent>& events);

// The description the calling thread's last failing call left, or "" when there is none.
std::string last_error_description();

// The media type handler of the presentation's one stream.
Microsoft::WRL::ComPtr<IMFMediaTypeHandler> stream_handler(IMFPresentationDescriptor* presentation);
// The current media type of the source's own stream descriptor.
Microsoft::WRL::ComPtr<IMFMediaType> current_type(IMFMediaSource* source);

// A copy of the source's presentation descriptor whose stream has the `index`-th media type as current.
Microsoft::WRL::ComPtr<IMFPresentationDescriptor> presentation_choosing(IMFMediaSource* source, DWORD index);

// The stream a Start announced with MENewStream.
Microsoft::WRL::ComPtr<IMFMediaStream2> started_stream(const std::vector<QueuedEvent>& source_events);

}  // namespace quorv::vcam::test
