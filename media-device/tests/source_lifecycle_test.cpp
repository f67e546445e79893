// The source's life as the frame server drives it: Start on a new and on a reused stream, Stop, Pause,
// Shutdown, the events each queues, what the host sees in its block and events, and calls after Shutdown.

#include <gtest/gtest.h>
#include <platform/com.h>
#include <platform/d3d11.h>
#include <platform/mf.h>
#include <platform/sim/call_script.h>

#include <future>
#include <thread>

#include "camera_host.h"
#include "camera_objects.h"

namespace quorv::vcam {
namespace {

using Microsoft::WRL::ComPtr;
using test::Block;
using test::CameraHost;
using test::k360p30;
using test::k720p30;
using test::kDemand;
using test::kIdle;
using test::make_block;

class CameraSource : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::use_private_object_namespace(); }

  void SetUp() override {
    winsim::StartRecordingCalls();
    source_ = test::create_source();
    ASSERT_NE(source_, nullptr);
  }
  void TearDown() override {
    if (source_ != nullptr) source_->Shutdown();
    winsim::StopRecordingCalls();
    winsim::ClearCallScripts();
  }

  HRESULT start(DWORD index) {
    return source_->Start(test::presentation_choosing(source_.Get(), index).Get(), nullptr, nullptr);
  }

  Block published_ = make_block(k720p30, {k720p30, k360p30});
  CameraHost host_{published_};
  ComPtr<IMFMediaSource2> source_;
};

Block with_current(Block block, const CameraFormat& format) {
  test::put_format(block, kCurrentFormatOffset, format);
  return block;
}

TEST_F(CameraSource, StartWritesTheChoiceQueuesTheStartEventsAndSignalsDemand) {
  ASSERT_EQ(start(1), S_OK);

  EXPECT_EQ(host_.block(), with_current(published_, k360p30)) << "only bytes 32 to 47 change";
  EXPECT_TRUE(host_.take_demand());
  EXPECT_FALSE(host_.take_idle());

  const auto source_events = test::take_events(source_.Get());
  ASSERT_EQ(test::event_types(source_events), (std::vector<MediaEventType>{MENewStream, MESourceStarted}));
  for (const auto& event : source_events) {
    EXPECT_EQ(event.status, S_OK);
    EXPECT_EQ(event.extended_type, GUID_NULL);
  }
  EXPECT_EQ(source_events[0].value_type, VT_UNKNOWN);
  EXPECT_EQ(source_events[1].value_type, VT_EMPTY);
  const auto stream = test::started_stream(source_events);
  ASSERT_NE(stream, nullptr);
  ComPtr<IUnknown> stream_identity;
  ASSERT_EQ(stream.As(&stream_identity), S_OK);
  EXPECT_EQ(source_events[0].object.Get(), stream_identity.Get()) << "the value is the stream's identity";

  const auto stream_events = test::take_events(stream.Get());
  ASSERT_EQ(test::event_types(stream_events), (std::vector<MediaEventType>{MEStreamStarted}));
  EXPECT_EQ(stream_events[0].value_type, VT_EMPTY);
  MF_STREAM_STATE state = MF_STREAM_STATE_STOPPED;
  EXPECT_EQ(stream->GetStreamState(&state), S_OK);
  EXPECT_EQ(state, MF_STREAM_STATE_RUNNING);

  // The source's own descriptor now has the chosen type as current.
  const auto current = test::current_type(source_.Get());
  ASSERT_NE(current, nullptr);
  UINT32 width = 0, height = 0;
  MFGetAttributeSize(current.Get(), MF_MT_FRAME_SIZE, &width, &height);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 368u);
}

TEST_F(CameraSource, StartingAgainReusesTheStreamAndQueuesEveryStartEventAgain) {
  ASSERT_EQ(start(0), S_OK);
  const auto first = test::started_stream(test::take_events(source_.Get()));
  ASSERT_NE(first, nullptr);
  test::take_events(first.Get());
  ASSERT_TRUE(host_.take_demand());

  ASSERT_EQ(start(1), S_OK);
  const auto source_events = test::take_events(source_.Get());
  EXPECT_EQ(test::event_types(source_events), (std::vector<MediaEventType>{MENewStream, MESourceStarted}));
  EXPECT_EQ(test::started_stream(source_events).Get(), first.Get());
  EXPECT_EQ(test::event_types(test::take_events(first.Get())),
            (std::vector<MediaEventType>{MEStreamStarted}));
  EXPECT_TRUE(host_.take_demand());
  EXPECT_EQ(test::current_format_of(host_.block()), k360p30);
}

TEST_F(CameraSource, StopLetsGoOfTheStreamSoTheNextStartMakesANewOne) {
  ASSERT_EQ(start(0), S_OK);
  const auto first = test::started_stream(test::take_events(source_.Get()));
  ASSERT_NE(first, nullptr);
  test::take_events(first.Get());
  winsim::StartRecordingCalls();

  ASSERT_EQ(source_->Stop(), S_OK);
  EXPECT_EQ(test::event_types(test::take_events(first.Get())),
            (std::vector<MediaEventType>{MEStreamStopped}));
  EXPECT_EQ(test::event_types(test::take_events(source_.Get())),
            (std::vector<MediaEventType>{MESourceStopped}));
  MF_STREAM_STATE state = MF_STREAM_STATE_RUNNING;
  EXPECT_EQ(first->GetStreamState(&state), S_OK);
  EXPECT_EQ(state, MF_STREAM_STATE_STOPPED);
  // Once as the running stream stops, once for the Stop itself.
  EXPECT_EQ(test::signals_of(kIdle), 2u);
  EXPECT_TRUE(host_.take_idle());
  EXPECT_EQ(test::signals_of(kDemand), 0u);

  ASSERT_EQ(start(0), S_OK);
  const auto second = test::started_stream(test::take_events(source_.Get()));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second.Get(), first.Get());
}

TEST_F(CameraSource, StopWithoutAStreamStillStopsTheSourceAndSignalsIdleOnce) {
  ASSERT_EQ(source_->Stop(), S_OK);
  EXPECT_EQ(test::event_types(test::take_events(source_.Get())),
            (std::vector<MediaEventType>{MESourceStopped}));
  EXPECT_EQ(test::signals_of(kIdle), 1u);
}

TEST_F(CameraSource, AStartThatCannotBeReadOrWrittenChangesNothing) {
  ComPtr<IMFPresentationDescriptor> deselected = test::presentation_choosing(source_.Get(), 1);
  ASSERT_EQ(deselected->DeselectStream(0), S_OK);
  EXPECT_EQ(source_->Start(deselected.Get(), nullptr, nullptr), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(source_->Start(nullptr, nullptr, nullptr), E_POINTER);

  // A media type without a frame rate cannot say what was chosen.
  ComPtr<IMFPresentationDescriptor> presentation = test::presentation_choosing(source_.Get(), 1);
  const auto handler = test::stream_handler(presentation.Get());
  ASSERT_NE(handler, nullptr);
  ComPtr<IMFMediaType> no_rate;
  ASSERT_EQ(MFCreateMediaType(no_rate.GetAddressOf()), S_OK);
  ASSERT_EQ(MFSetAttributeSize(no_rate.Get(), MF_MT_FRAME_SIZE, 640, 360), S_OK);
  ASSERT_EQ(handler->SetCurrentMediaType(no_rate.Get()), S_OK);
  EXPECT_EQ(source_->Start(presentation.Get(), nullptr, nullptr), MF_E_ATTRIBUTENOTFOUND);

  // A block the host has since spoilt is not written, and says why.
  Block spoilt = published_;
  test::put_u32(spoilt, 4, 3);
  host_.overwrite(spoilt);
  EXPECT_EQ(start(1), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(test::last_error_description(), "unsupported redirected camera static config version: 3");
  EXPECT_EQ(host_.block(), spoilt);

  EXPECT_TRUE(test::take_events(source_.Get()).empty());
  EXPECT_FALSE(host_.take_demand());
  EXPECT_EQ(test::signals_of(kDemand), 0u);
}

TEST_F(CameraSource, TheChosenRateIsWrittenWithBothTermsAtLeastOne) {
  ComPtr<IMFPresentationDescriptor> presentation = test::presentation_choosing(source_.Get(), 1);
  const auto handler = test::stream_handler(presentation.Get());
  ASSERT_NE(handler, nullptr);
  ComPtr<IMFMediaType> current;
  ASSERT_EQ(handler->GetCurrentMediaType(current.GetAddressOf()), S_OK);
  ASSERT_EQ(MFSetAttributeRatio(current.Get(), MF_MT_FRAME_RATE, 0, 0), S_OK);
  ASSERT_EQ(source_->Start(presentation.Get(), nullptr, nullptr), S_OK);
  EXPECT_EQ(test::current_format_of(host_.block()), (CameraFormat{640, 360, 1, 1}));
}

TEST_F(CameraSource, WithoutTheHostsEventsStartAndStopStillSucceed) {
  // Demand at Start; idle as the running stream stops and for the Stop itself.
  for (int call = 0; call < 3; ++call) winsim::FailCall("OpenEventW", 2 /* ERROR_FILE_NOT_FOUND */);
  EXPECT_EQ(start(1), S_OK);
  EXPECT_EQ(source_->Stop(), S_OK);
  EXPECT_FALSE(host_.take_demand());
  EXPECT_FALSE(host_.take_idle());
  EXPECT_EQ(test::current_format_of(host_.block()), k360p30);
}

TEST_F(CameraSource, PauseIsNeverPossibleAndTheSourceIsLive) {
  EXPECT_EQ(source_->Pause(), MF_E_INVALID_STATE_TRANSITION);
  ASSERT_EQ(start(0), S_OK);
  EXPECT_EQ(source_->Pause(), MF_E_INVALID_STATE_TRANSITION);
  DWORD characteristics = 0;
  EXPECT_EQ(source_->GetCharacteristics(&characteristics), S_OK);
  EXPECT_EQ(characteristics, MFMEDIASOURCE_IS_LIVE);
}

TEST_F(CameraSource, ShutdownStopsQuietlyAndOnlyOnce) {
  ASSERT_EQ(start(0), S_OK);
  const auto stream = test::started_stream(test::take_events(source_.Get()));
  ASSERT_NE(stream, nullptr);
  test::take_events(stream.Get());
  winsim::StartRecordingCalls();

  EXPECT_EQ(source_->Shutdown(), S_OK);
  EXPECT_EQ(source_->Shutdown(), S_OK);
  EXPECT_EQ(test::signals_of(kIdle), 2u) << "the running stream's stop, then the first Shutdown";
  // No stop events, but the stream lives on and still answers.
  EXPECT_TRUE(test::take_events(stream.Get()).empty());
  MF_STREAM_STATE state = MF_STREAM_STATE_RUNNING;
  EXPECT_EQ(stream->GetStreamState(&state), S_OK);
  EXPECT_EQ(state, MF_STREAM_STATE_STOPPED);
  EXPECT_EQ(stream->RequestSample(nullptr), S_OK);
}

TEST_F(CameraSource, AfterShutdownEveryCallButPauseAndTheDeviceManagerIsRefused) {
  ASSERT_EQ(source_->Shutdown(), S_OK);
  ComPtr<IMFMediaEvent> event;
  ComPtr<IMFPresentationDescriptor> presentation;
  ComPtr<IMFAttributes> attributes;
  DWORD characteristics = 0;
  struct Case {
    const char* call;
    HRESULT result;
    HRESULT expected;
  };
  const Case cases[] = {
      {"GetEvent", source_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()), MF_E_SHUTDOWN},
      {"BeginGetEvent", source_->BeginGetEvent(nullptr, nullptr), MF_E_SHUTDOWN},
      {"EndGetEvent", source_->EndGetEvent(nullptr, event.GetAddressOf()), MF_E_SHUTDOWN},
      {"QueueEvent", source_->QueueEvent(MEError, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN},
      {"GetCharacteristics", source_->GetCharacteristics(&characteristics), MF_E_SHUTDOWN},
      {"CreatePresentationDescriptor", source_->CreatePresentationDescriptor(presentation.GetAddressOf()),
       MF_E_SHUTDOWN},
      {"Stop", source_->Stop(), MF_E_SHUTDOWN},
      {"Pause", source_->Pause(), MF_E_INVALID_STATE_TRANSITION},
      {"GetSourceAttributes", source_->GetSourceAttributes(attributes.GetAddressOf()), MF_E_SHUTDOWN},
      {"GetStreamAttributes", source_->GetStreamAttributes(0, attributes.GetAddressOf()), MF_E_SHUTDOWN},
      {"SetMediaType", source_->SetMediaType(0, nullptr), MF_E_SHUTDOWN},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.call;
}

TEST_F(CameraSource, StartAfterShutdownHasWrittenTheChoiceBeforeItIsRefused) {
  ComPtr<IMFPresentationDescriptor> presentation = test::presentation_choosing(source_.Get(), 1);
  ASSERT_EQ(source_->Shutdown(), S_OK);
  EXPECT_EQ(source_->Start(presentation.Get(), nullptr, nullptr), MF_E_SHUTDOWN);
  EXPECT_EQ(test::current_format_of(host_.block()), k360p30);
  EXPECT_FALSE(host_.take_demand());
}

TEST_F(CameraSource, ABlockedGetEventHoldsNothingUpAndShutdownReleasesIt) {
  auto first = std::async(std::launch::async, [this] {
    ComPtr<IMFMediaEvent> event;
    MediaEventType type = MEUnknown;
    if (SUCCEEDED(source_->GetEvent(0, event.GetAddressOf()))) event->GetType(&type);
    return type;
  });
  // While the reader waits, Start takes the source's lock and queues the event it is waiting for.
  ASSERT_EQ(start(0), S_OK);
  EXPECT_EQ(first.get(), MENewStream);

  ComPtr<IMFMediaEvent> drained;
  ASSERT_EQ(source_->GetEvent(0, drained.GetAddressOf()), S_OK);  // MESourceStarted
  auto second = std::async(std::launch::async, [this] {
    ComPtr<IMFMediaEvent> event;
    return source_->GetEvent(0, event.GetAddressOf());
  });
  ASSERT_EQ(source_->Shutdown(), S_OK);
  EXPECT_EQ(second.get(), MF_E_SHUTDOWN);
}

TEST_F(CameraSource, QueueEventWithoutAValueQueuesAnEmptyOne) {
  ASSERT_EQ(source_->QueueEvent(MEError, GUID_NULL, E_FAIL, nullptr), S_OK);
  const auto events = test::take_events(source_.Get());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, static_cast<MediaEventType>(MEError));
  EXPECT_EQ(events[0].status, E_FAIL);
  EXPECT_EQ(events[0].value_type, VT_EMPTY);
}

TEST_F(CameraSource, SetMediaTypeOnlyChangesTheCurrentType) {
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  ASSERT_EQ(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 320, 240), S_OK);
  EXPECT_EQ(source_->SetMediaType(1, type.Get()), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(source_->SetMediaType(0, nullptr), E_POINTER);
  ASSERT_EQ(source_->SetMediaType(0, type.Get()), S_OK);

  EXPECT_EQ(test::current_type(source_.Get()).Get(), type.Get());
  EXPECT_EQ(host_.block(), published_);
  EXPECT_EQ(test::signals_of(kDemand), 0u);
}

TEST_F(CameraSource, ServicesAndAllocatorControl) {
  ComPtr<IMFGetService> service;
  ComPtr<IMFSampleAllocatorControl> allocator;
  ASSERT_EQ(source_.As(&service), S_OK);
  ASSERT_EQ(source_.As(&allocator), S_OK);
  void* object = &service;
  EXPECT_EQ(service->GetService(GUID_NULL, __uuidof(IUnknown), &object), MF_E_UNSUPPORTED_SERVICE);
  EXPECT_EQ(object, nullptr);

  EXPECT_EQ(allocator->SetDefaultAllocator(0, nullptr), S_OK);
  EXPECT_EQ(allocator->SetDefaultAllocator(1, nullptr), MF_E_INVALIDSTREAMNUMBER);
  DWORD input = 9;
  MFSampleAllocatorUsage usage = MFSampleAllocatorUsage_DoesNotAllocate;
  EXPECT_EQ(allocator->GetAllocatorUsage(1, &input, &usage), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(allocator->GetAllocatorUsage(0, nullptr, &usage), E_POINTER);
  EXPECT_EQ(allocator->GetAllocatorUsage(0, &input, nullptr), E_POINTER);
  EXPECT_EQ(allocator->GetAllocatorUsage(0, &input, &usage), S_OK);
  EXPECT_EQ(input, 0u);
  EXPECT_EQ(usage, MFSampleAllocatorUsage_UsesCustomAllocator);
}

TEST_F(CameraSource, DeviceManagerNeedsADeviceAndIsTakenEvenAfterShutdown) {
  ComPtr<IMFDXGIDeviceManager> manager;
  UINT token = 0;
  ASSERT_EQ(MFCreateDXGIDeviceManager(&token, manager.GetAddressOf()), S_OK);
  EXPECT_EQ(source_->SetD3DManager(nullptr), E_POINTER);
  ComPtr<IMFMediaType> not_a_manager;
  ASSERT_EQ(MFCreateMediaType(not_a_manager.GetAddressOf()), S_OK);
  EXPECT_EQ(source_->SetD3DManager(not_a_manager.Get()), E_NOINTERFACE);
  EXPECT_EQ(source_->SetD3DManager(manager.Get()), MF_E_DXGI_DEVICE_NOT_INITIALIZED);

  ComPtr<ID3D11Device> device;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT,
                              nullptr, 0, D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr),
            S_OK);
  ASSERT_EQ(manager->ResetDevice(device.Get(), token), S_OK);
  EXPECT_EQ(source_->SetD3DManager(manager.Get()), S_OK);
  ASSERT_EQ(source_->Shutdown(), S_OK);
  EXPECT_EQ(source_->SetD3DManager(manager.Get()), S_OK);
}

}  // namespace
}  // namespace quorv::vcam
