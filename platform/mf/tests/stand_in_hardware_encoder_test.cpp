// What the stand-in's hardware encoder transforms promise on their own: which adapters list them, the
// asynchronous lock, their attributes, the event that has to come before each input, how many inputs they
// hold, draining, flushing, format changes, and the shutdown they need before their last release.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/mf_control.h"
#include "platform/sim/world.h"
#include "transform_test_support.h"

namespace {

using namespace mf_testing;

constexpr UINT32 kHardware = MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER;

class StandInHardwareEncoder : public TransformTest {
 protected:
  // The friendly names MFTEnumEx lists for encoders of `subtype`, releasing what it handed out.
  static std::vector<std::u16string> Listed(const GUID& subtype, ComPtr<IMFActivate>* first = nullptr) {
    const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, subtype};
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    EXPECT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, kHardware, nullptr, &output, &activates, &count), S_OK);
    std::vector<std::u16string> names;
    for (UINT32 i = 0; i < count; ++i) {
      WCHAR name[128] = {};
      EXPECT_EQ(activates[i]->GetString(MFT_FRIENDLY_NAME_Attribute, name, 128, nullptr), S_OK);
      names.emplace_back(reinterpret_cast<const char16_t*>(name));
      if (i == 0 && first != nullptr) *first = activates[i];
      activates[i]->Release();
    }
    CoTaskMemFree(activates);
    return names;
  }

  // An unlocked H.264 encoder of 64x48 pictures, streaming; the activation object that made it shuts it
  // down at the end of the test.
  void StartH264Encoder(std::size_t depth = 1) {
    winsim::SetHardwareEncoderInputDepth(depth);
    ASSERT_EQ(Listed(MFVideoFormat_H264, &activate_).size(), 1u);
    ASSERT_EQ(activate_->ActivateObject(IID_PPV_ARGS(encoder_.GetAddressOf())), S_OK);
    winsim::SetHardwareEncoderInputDepth(1);
    ComPtr<IMFAttributes> attributes;
    ASSERT_EQ(encoder_->GetAttributes(attributes.GetAddressOf()), S_OK);
    ASSERT_EQ(attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1), S_OK);
    ASSERT_EQ(
        encoder_->SetOutputType(
            0,
            VideoType({.subtype = MFVideoFormat_H264, .width = 64, .height = 48, .bitrate = 1'000'000}).Get(),
            0),
        S_OK);
    ASSERT_EQ(encoder_->SetInputType(
                  0, VideoType({.subtype = MFVideoFormat_NV12, .width = 64, .height = 48}).Get(), 0),
              S_OK);
    ASSERT_EQ(encoder_.As(&events_), S_OK);
    ASSERT_EQ(encoder_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);
  }

  MediaEventType NextEvent() {
    ComPtr<IMFMediaEvent> event;
    MediaEventType type = MEUnknown;
    EXPECT_EQ(events_->GetEvent(0, event.GetAddressOf()), S_OK);
    if (event) {
      EXPECT_EQ(event->GetType(&type), S_OK);
    }
    return type;
  }

  // The events queued now, without waiting.
  std::vector<MediaEventType> QueuedEvents() {
    std::vector<MediaEventType> types;
    for (;;) {
      ComPtr<IMFMediaEvent> event;
      if (events_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()) != S_OK) return types;
      MediaEventType type = MEUnknown;
      EXPECT_EQ(event->GetType(&type), S_OK);
      types.push_back(type);
    }
  }

  HRESULT Input(UINT32 step) {
    return encoder_->ProcessInput(0, SampleWith(Nv12Picture(64, 48, step)).Get(), 0);
  }

  void TearDown() override {
    if (activate_) activate_->ShutdownObject();
    events_.Reset();
    encoder_.Reset();
    activate_.Reset();
    winsim::SetHardwareEncoderInputDepth(1);
    EXPECT_EQ(winsim::CountLiveMFObjects().transforms_released_without_shutdown, 0);
    SetWorldAndTearDown();
  }
  void SetWorldAndTearDown() {
    winsim::SetWorld(winsim::DefaultWorld());
    TransformTest::TearDown();
  }

  ComPtr<IMFActivate> activate_;
  ComPtr<IMFTransform> encoder_;
  ComPtr<IMFMediaEventGenerator> events_;
};

constexpr MediaEventType kNeedInput = METransformNeedInput;
constexpr MediaEventType kHaveOutput = METransformHaveOutput;
constexpr MediaEventType kDrainComplete = METransformDrainComplete;

TEST_F(StandInHardwareEncoder, EachAdapterListsTheEncodersItsWorldEntryNames) {
  winsim::World world = winsim::DefaultWorld();
  winsim::WorldAdapter second = world.adapters[0];
  second.luid_low += 1;
  second.outputs.clear();
  second.hardware_encoders = {"hevc"};
  world.adapters[0].hardware_encoders = {"h264", "av1"};
  world.adapters.push_back(second);
  winsim::SetWorld(world);

  const std::u16string h264 = u"Stand-in H.264 hardware encoder";
  const std::u16string hevc = u"Stand-in HEVC hardware encoder";
  EXPECT_EQ(Listed(MFVideoFormat_H264), std::vector<std::u16string>{h264});
  EXPECT_EQ(Listed(MFVideoFormat_HEVC), std::vector<std::u16string>{hevc});
  EXPECT_EQ(Listed(MFVideoFormat_H265), std::vector<std::u16string>{hevc});
  EXPECT_EQ(Listed(MFVideoFormat_AV1), std::vector<std::u16string>{u"Stand-in AV1 hardware encoder"});
  // Synchronous software transforms only: no hardware encoder.
  const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
  IMFActivate** activates = nullptr;
  UINT32 count = 0;
  EXPECT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, 0, nullptr, &output, &activates, &count), S_OK);
  EXPECT_EQ(count, 0u);

  world.adapters[0].hardware_encoders.clear();
  world.adapters.pop_back();
  winsim::SetWorld(world);
  EXPECT_EQ(Listed(MFVideoFormat_H264), std::vector<std::u16string>{});
}

TEST_F(StandInHardwareEncoder, StaysLockedUntilUnlockedAndTakesInputOnlyAfterAskingForIt) {
  ComPtr<IMFActivate> activate;
  ASSERT_EQ(Listed(MFVideoFormat_H264, &activate).size(), 1u);
  ComPtr<IMFTransform> encoder;
  ASSERT_EQ(activate->ActivateObject(IID_PPV_ARGS(encoder.GetAddressOf())), S_OK);

  ComPtr<IMFAttributes> attributes;
  ASSERT_EQ(encoder->GetAttributes(attributes.GetAddressOf()), S_OK);
  UINT32 value = 0;
  EXPECT_EQ(attributes->GetUINT32(MF_TRANSFORM_ASYNC, &value), S_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(attributes->GetUINT32(MF_SA_D3D11_AWARE, &value), S_OK);
  EXPECT_EQ(value, 1u);
  DWORD inputs = 0;
  DWORD outputs = 0;
  EXPECT_EQ(encoder->GetStreamCount(&inputs, &outputs), MF_E_TRANSFORM_ASYNC_LOCKED);
  ASSERT_EQ(attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1), S_OK);
  EXPECT_EQ(encoder->GetStreamCount(&inputs, &outputs), S_OK);
  ComPtr<IMFAttributes> input_attributes;
  ASSERT_EQ(encoder->GetInputStreamAttributes(0, input_attributes.GetAddressOf()), S_OK);
  EXPECT_EQ(input_attributes->GetUINT32(MF_SA_D3D11_BINDFLAGS, &value), S_OK);
  EXPECT_EQ(value, UINT32{D3D11_BIND_VIDEO_ENCODER});

  ASSERT_EQ(
      encoder->SetOutputType(
          0,
          VideoType({.subtype = MFVideoFormat_H264, .width = 64, .height = 48, .bitrate = 1'000'000}).Get(),
          0),
      S_OK);
  ASSERT_EQ(encoder->SetInputType(
                0, VideoType({.subtype = MFVideoFormat_NV12, .width = 64, .height = 48}).Get(), 0),
            S_OK);
  auto sample = SampleWith(Nv12Picture(64, 48, 0));
  ASSERT_EQ(encoder->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
  EXPECT_EQ(encoder->ProcessInput(0, sample.Get(), 0), MF_E_NOTACCEPTING) << "no METransformNeedInput yet";
  ASSERT_EQ(encoder->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);

  ComPtr<IMFMediaEventGenerator> events;
  ASSERT_EQ(encoder.As(&events), S_OK);
  const auto next_event = [&] {
    ComPtr<IMFMediaEvent> event;
    MediaEventType type = MEUnknown;
    EXPECT_EQ(events->GetEvent(0, event.GetAddressOf()), S_OK);
    if (event) {
      EXPECT_EQ(event->GetType(&type), S_OK);
    }
    return type;
  };
  EXPECT_EQ(next_event(), MediaEventType{METransformNeedInput});
  ASSERT_EQ(encoder->ProcessInput(0, sample.Get(), 0), S_OK);
  EXPECT_EQ(next_event(), MediaEventType{METransformHaveOutput});
  EXPECT_EQ(next_event(), MediaEventType{METransformNeedInput});
  ComPtr<IMFSample> out;
  ASSERT_EQ(PullOutput(encoder.Get(), &out), S_OK);
  UINT32 clean_point = 0;
  EXPECT_EQ(out->GetUINT32(MFSampleExtension_CleanPoint, &clean_point), S_OK);
  EXPECT_EQ(clean_point, 1u);
  EXPECT_GT(SampleBytes(out.Get()).size(), 4u);
  EXPECT_EQ(PullOutput(encoder.Get(), &out), MF_E_TRANSFORM_NEED_MORE_INPUT);
  activate->ShutdownObject();
}

TEST_F(StandInHardwareEncoder, HoldsAsManyInputsAsItsDepthBeforeItsFirstOutputAndDrainsThemOnRequest) {
  StartH264Encoder(3);
  // Three requests before the first output.
  EXPECT_EQ(NextEvent(), kNeedInput);
  ASSERT_EQ(Input(0), S_OK);
  EXPECT_EQ(NextEvent(), kNeedInput);
  ASSERT_EQ(Input(1), S_OK);
  EXPECT_EQ(NextEvent(), kNeedInput);
  ASSERT_EQ(Input(2), S_OK);
  EXPECT_EQ(NextEvent(), kHaveOutput);
  EXPECT_EQ(NextEvent(), kNeedInput) << "three in flight again";
  ComPtr<IMFSample> out;
  ASSERT_EQ(PullOutput(encoder_.Get(), &out), S_OK);
  EXPECT_EQ(PullOutput(encoder_.Get(), &out), MF_E_TRANSFORM_NEED_MORE_INPUT);

  // A drain gives out the two it holds, then says so, and voids the request it made.
  ASSERT_EQ(encoder_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
  EXPECT_EQ(NextEvent(), kHaveOutput);
  EXPECT_EQ(NextEvent(), kHaveOutput);
  EXPECT_EQ(NextEvent(), kDrainComplete);
  ASSERT_EQ(PullOutput(encoder_.Get(), &out), S_OK);
  ASSERT_EQ(PullOutput(encoder_.Get(), &out), S_OK);
  EXPECT_EQ(Input(3), MF_E_NOTACCEPTING);
  EXPECT_EQ(QueuedEvents(), std::vector<MediaEventType>{});
  ASSERT_EQ(encoder_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);
  EXPECT_EQ(QueuedEvents(), (std::vector<MediaEventType>{kNeedInput, kNeedInput, kNeedInput}));
}

TEST_F(StandInHardwareEncoder, AFlushDropsWhatItHoldsAndAsksForInputOnlyWhenTheStreamStartsAgain) {
  StartH264Encoder();
  EXPECT_EQ(NextEvent(), kNeedInput);
  ASSERT_TRUE(winsim::HoldHardwareEncoderOutput(true));
  ASSERT_EQ(Input(0), S_OK);
  ASSERT_EQ(encoder_->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
  ASSERT_TRUE(winsim::HoldHardwareEncoderOutput(false));
  ComPtr<IMFSample> out;
  EXPECT_EQ(PullOutput(encoder_.Get(), &out), MF_E_TRANSFORM_NEED_MORE_INPUT);
  EXPECT_EQ(QueuedEvents(), std::vector<MediaEventType>{});
  EXPECT_EQ(Input(1), MF_E_NOTACCEPTING);
  ASSERT_EQ(encoder_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);
  EXPECT_EQ(NextEvent(), kNeedInput);
  ASSERT_EQ(Input(1), S_OK);
  EXPECT_EQ(NextEvent(), kHaveOutput);
}

TEST_F(StandInHardwareEncoder, AFailingPictureSendsAnErrorInsteadOfItsOutput) {
  StartH264Encoder();
  EXPECT_EQ(NextEvent(), kNeedInput);
  ASSERT_TRUE(winsim::FailNextHardwareEncoderPicture());
  ASSERT_EQ(Input(0), S_OK);
  ComPtr<IMFMediaEvent> error;
  ASSERT_EQ(events_->GetEvent(0, error.GetAddressOf()), S_OK);
  MediaEventType type = MEUnknown;
  HRESULT status = S_OK;
  EXPECT_EQ(error->GetType(&type), S_OK);
  EXPECT_EQ(error->GetStatus(&status), S_OK);
  EXPECT_EQ(type, MediaEventType{MEError});
  EXPECT_EQ(status, E_FAIL);
  EXPECT_EQ(NextEvent(), kNeedInput);
  ComPtr<IMFSample> out;
  EXPECT_EQ(PullOutput(encoder_.Get(), &out), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

TEST_F(StandInHardwareEncoder, AFormatChangeKeepsTheOutputUntilTheSameTypeIsSetAgain) {
  StartH264Encoder();
  EXPECT_EQ(NextEvent(), kNeedInput);
  ASSERT_EQ(Input(0), S_OK);
  EXPECT_EQ(NextEvent(), kHaveOutput);
  ASSERT_TRUE(winsim::SignalOutputStreamChange(encoder_.Get()));
  ComPtr<IMFSample> out;
  DWORD status = 0;
  EXPECT_EQ(PullOutput(encoder_.Get(), &out, &status), MF_E_TRANSFORM_STREAM_CHANGE);
  EXPECT_EQ(status, DWORD{MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE});
  EXPECT_EQ(PullOutput(encoder_.Get(), &out), MF_E_TRANSFORM_TYPE_NOT_SET);
  // Streaming, another type is refused; the one it offers is taken.
  EXPECT_EQ(
      encoder_->SetOutputType(
          0,
          VideoType({.subtype = MFVideoFormat_H264, .width = 32, .height = 48, .bitrate = 1'000'000}).Get(),
          0),
      MF_E_INVALIDREQUEST);
  ComPtr<IMFMediaType> offered;
  ASSERT_EQ(encoder_->GetOutputAvailableType(0, 0, offered.GetAddressOf()), S_OK);
  ASSERT_EQ(encoder_->SetOutputType(0, offered.Get(), 0), S_OK);
  ASSERT_EQ(PullOutput(encoder_.Get(), &out), S_OK);
  EXPECT_GT(SampleBytes(out.Get()).size(), 4u);
}

TEST_F(StandInHardwareEncoder, RecordsItsTypesAsSetAndWhichInputsWereDiscontinuous) {
  StartH264Encoder();
  const std::optional<winsim::HardwareEncoderRecord> typed = winsim::LatestHardwareEncoder();
  ASSERT_TRUE(typed);
  ASSERT_TRUE(typed->given.output_type);
  ASSERT_TRUE(typed->given.input_type);
  EXPECT_EQ(typed->given.output_type->Get<GUID>(MF_MT_SUBTYPE), MFVideoFormat_H264);
  EXPECT_EQ(typed->given.output_type->Get<UINT32>(MF_MT_AVG_BITRATE), 1'000'000u);
  EXPECT_EQ(typed->given.input_type->Get<GUID>(MF_MT_SUBTYPE), MFVideoFormat_NV12);
  EXPECT_EQ(typed->given.input_type->Get<UINT32>(MF_MT_AVG_BITRATE), std::nullopt);
  EXPECT_EQ(typed->given.inputs, 0u);

  for (UINT32 i = 0; i < 3; ++i) {
    EXPECT_EQ(NextEvent(), kNeedInput);
    ComPtr<IMFSample> sample = SampleWith(Nv12Picture(64, 48, i));
    ASSERT_EQ(sample->SetUINT32(MFSampleExtension_Discontinuity, i == 1 ? 1 : 0), S_OK);
    ASSERT_EQ(encoder_->ProcessInput(0, sample.Get(), 0), S_OK);
    EXPECT_EQ(NextEvent(), kHaveOutput);
    ComPtr<IMFSample> out;
    ASSERT_EQ(PullOutput(encoder_.Get(), &out), S_OK);
  }
  const std::optional<winsim::HardwareEncoderRecord> fed = winsim::LatestHardwareEncoder();
  ASSERT_TRUE(fed);
  EXPECT_EQ(fed->given.inputs, 3u);
  EXPECT_EQ(fed->given.discontinuous_inputs, std::vector<std::uint64_t>{1});
}

TEST_F(StandInHardwareEncoder, ShutdownEndsItsEventsAndCalls) {
  StartH264Encoder();
  ComPtr<IMFShutdown> shutdown;
  ASSERT_EQ(encoder_.As(&shutdown), S_OK);
  MFSHUTDOWN_STATUS status = MFSHUTDOWN_INITIATED;
  EXPECT_EQ(shutdown->GetShutdownStatus(&status), MF_E_INVALIDREQUEST);
  ASSERT_EQ(shutdown->Shutdown(), S_OK);
  EXPECT_EQ(shutdown->GetShutdownStatus(&status), S_OK);
  EXPECT_EQ(status, MFSHUTDOWN_COMPLETED);
  ComPtr<IMFMediaEvent> event;
  EXPECT_EQ(events_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()), MF_E_SHUTDOWN);
  EXPECT_EQ(Input(0), MF_E_SHUTDOWN);
  EXPECT_EQ(shutdown->Shutdown(), MF_E_SHUTDOWN);
}

TEST_F(StandInHardwareEncoder, ReleasedWithoutShutdownItIsReportedAsTheLeakItWouldBe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartH264Encoder();
        // Let go of everything that holds it, without a shutdown.
        activate_->DetachObject();
        events_.Reset();
        encoder_.Reset();
        std::exit(winsim::CountLiveMFObjects().transforms_released_without_shutdown == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "released without IMFShutdown::Shutdown");
}

}  // namespace
