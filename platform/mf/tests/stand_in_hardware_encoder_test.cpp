// What the stand-in's hardware encoder transforms promise on their own: which adapters list them, the
// asynchronous lock, their attributes, and the event that has to come before each input.

#include <gtest/gtest.h>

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
  void TearDown() override {
    winsim::SetWorld(winsim::DefaultWorld());
    TransformTest::TearDown();
  }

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
};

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

}  // namespace
