#include "camera_objects.h"

#include <gtest/gtest.h>

#include "common/system_error.h"
#include "windows_virtual_camera_source/camera_names.h"
#include "windows_virtual_camera_source/class_object.h"

namespace quorv::vcam::test {
namespace {

// The frame server calls the camera from threads of the multithreaded apartment, and so do these tests:
// the runner's thread joins it for the whole run, which makes every other thread of the process a member.
class FrameServerApartment final : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }
};

[[maybe_unused]] const auto* const kFrameServerApartment =
    ::testing::AddGlobalTestEnvironment(new FrameServerApartment);

}  // namespace

using Microsoft::WRL::ComPtr;

ComPtr<IClassFactory> class_factory() {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(get_class_object(&CLSID_VirtualCameraSource, &__uuidof(IClassFactory),
                             reinterpret_cast<void**>(factory.GetAddressOf())),
            S_OK);
  return factory;
}

ComPtr<IMFMediaSource2> create_source() {
  ComPtr<IMFMediaSource2> source;
  const auto factory = class_factory();
  if (factory == nullptr) return source;
  const HRESULT hr = factory->CreateInstance(nullptr, IID_PPV_ARGS(source.GetAddressOf()));
  EXPECT_EQ(hr, S_OK) << last_error_description();
  return source;
}

std::vector<QueuedEvent> take_events(IMFMediaEventGenerator* generator) {
  std::vector<QueuedEvent> events;
  for (;;) {
    ComPtr<IMFMediaEvent> event;
    if (FAILED(generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()))) return events;
    QueuedEvent& queued = events.emplace_back();
    event->GetType(&queued.type);
    event->GetStatus(&queued.status);
    event->GetExtendedType(&queued.extended_type);
    PROPVARIANT value;
    PropVariantInit(&value);
    event->GetValue(&value);
    queued.value_type = value.vt;
    if (value.vt == VT_UNKNOWN) queued.object = value.punkVal;
    PropVariantClear(&value);
  }
}

std::vector<MediaEventType> event_types(const std::vector<QueuedEvent>& events) {
  std::vector<MediaEventType> types;
  for (const QueuedEvent& event : events) types.push_back(event.type);
  return types;
}

std::string last_error_description() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.GetAddressOf()) != S_OK || info == nullptr) return "";
  BSTR description = nullptr;
  info->GetDescription(&description);
  const auto text = to_utf8(WideStringView(description, SysStringLen(description)));
  SysFreeString(description);
  return text.value_or("<not UTF-16>");
}

ComPtr<IMFMediaTypeHandler> stream_handler(IMFPresentationDescriptor* presentation) {
  BOOL selected = FALSE;
  ComPtr<IMFStreamDescriptor> stream;
  ComPtr<IMFMediaTypeHandler> handler;
  EXPECT_EQ(presentation->GetStreamDescriptorByIndex(0, &selected, stream.GetAddressOf()), S_OK);
  if (stream != nullptr) {
    EXPECT_EQ(stream->GetMediaTypeHandler(handler.GetAddressOf()), S_OK);
  }
  return handler;
}

ComPtr<IMFMediaType> current_type(IMFMediaSource* source) {
  ComPtr<IMFPresentationDescriptor> presentation;
  ComPtr<IMFMediaType> current;
  EXPECT_EQ(source->CreatePresentationDescriptor(presentation.GetAddressOf()), S_OK);
  if (presentation == nullptr) return current;
  const auto handler = stream_handler(presentation.Get());
  if (handler != nullptr) {
    EXPECT_EQ(handler->GetCurrentMediaType(current.GetAddressOf()), S_OK);
  }
  return current;
}

ComPtr<IMFPresentationDescriptor> presentation_choosing(IMFMediaSource* source, DWORD index) {
  ComPtr<IMFPresentationDescriptor> presentation;
  EXPECT_EQ(source->CreatePresentationDescriptor(presentation.GetAddressOf()), S_OK);
  if (presentation == nullptr) return presentation;
  const auto handler = stream_handler(presentation.Get());
  ComPtr<IMFMediaType> type;
  if (handler == nullptr) return presentation;
  EXPECT_EQ(handler->GetMediaTypeByIndex(index, type.GetAddressOf()), S_OK);
  EXPECT_EQ(handler->SetCurrentMediaType(type.Get()), S_OK);
  return presentation;
}

ComPtr<IMFMediaStream2> started_stream(const std::vector<QueuedEvent>& source_events) {
  ComPtr<IMFMediaStream2> stream;
  for (const QueuedEvent& event : source_events) {
    if (event.type == MENewStream && event.object != nullptr) event.object.As(&stream);
  }
  return stream;
}

}  // namespace quorv::vcam::test
