#pragma once

// Setting up the software H.264 encoder as our code does, feeding it pictures and reading what it
// gives back.

#include <optional>
#include <vector>

#include "transform_test_support.h"

namespace mf_testing {

struct EncoderSetup {
  UINT32 width = 160;
  UINT32 height = 96;
  UINT32 fps = 30;
  UINT32 bitrate = 500'000;
  UINT32 profile = eAVEncH264VProfile_Base;
  bool low_latency = true;
  // A long GOP keeps IDR pictures to the ones a test asks for.
  UINT32 gop_size = 1000;
  UINT32 rate_control = eAVEncCommonRateControlMode_CBR;
  std::optional<UINT64> qp;
};

inline HRESULT SetCodecValue(IMFTransform* encoder, const GUID& api, VARTYPE type, UINT64 value) {
  ComPtr<ICodecAPI> codec;
  if (const HRESULT hr = encoder->QueryInterface(IID_PPV_ARGS(codec.GetAddressOf())); FAILED(hr)) return hr;
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = type;
  if (type == VT_UI8) {
    variant.ullVal = value;
  } else if (type == VT_BOOL) {
    variant.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    variant.ulVal = static_cast<ULONG>(value);
  }
  return codec->SetValue(&api, &variant);
}

// Codec properties first, then the output type, then the NV12 input type.
inline void Configure(IMFTransform* encoder, const EncoderSetup& setup) {
  ASSERT_EQ(SetCodecValue(encoder, CODECAPI_AVEncCommonRateControlMode, VT_UI4, setup.rate_control), S_OK);
  if (setup.qp) {
    ASSERT_EQ(SetCodecValue(encoder, CODECAPI_AVEncVideoEncodeQP, VT_UI8, *setup.qp), S_OK);
  }
  ASSERT_EQ(SetCodecValue(encoder, CODECAPI_AVEncMPVGOPSize, VT_UI4, setup.gop_size), S_OK);
  ASSERT_EQ(SetCodecValue(encoder, CODECAPI_AVEncMPVDefaultBPictureCount, VT_UI4, 0), S_OK);
  ASSERT_EQ(SetCodecValue(encoder, CODECAPI_AVLowLatencyMode, VT_BOOL, setup.low_latency), S_OK);
  ASSERT_EQ(encoder->SetOutputType(0,
                                   VideoType({.subtype = MFVideoFormat_H264,
                                              .width = setup.width,
                                              .height = setup.height,
                                              .fps = setup.fps,
                                              .bitrate = setup.bitrate,
                                              .profile = setup.profile})
                                       .Get(),
                                   0),
            S_OK);
  ASSERT_EQ(
      encoder->SetInputType(
          0,
          VideoType(
              {.subtype = MFVideoFormat_NV12, .width = setup.width, .height = setup.height, .fps = setup.fps})
              .Get(),
          0),
      S_OK);
}

struct EncodedPicture {
  std::vector<BYTE> bytes;
  bool clean_point = false;
  LONGLONG time = -1;
  LONGLONG duration = -1;
};

// Pulls one output; its HRESULT tells whether `picture` was filled.
inline HRESULT PullPicture(IMFTransform* encoder, EncodedPicture* picture) {
  ComPtr<IMFSample> sample;
  const HRESULT hr = PullOutput(encoder, &sample);
  if (FAILED(hr)) return hr;
  picture->bytes = SampleBytes(sample.Get());
  UINT32 clean_point = 0;
  picture->clean_point =
      SUCCEEDED(sample->GetUINT32(MFSampleExtension_CleanPoint, &clean_point)) && clean_point != 0;
  // Left at -1 when the input had none.
  picture->time = picture->duration = -1;
  sample->GetSampleTime(&picture->time);
  sample->GetSampleDuration(&picture->duration);
  return hr;
}

inline constexpr LONGLONG kFrameDuration = 333'333;

// Encodes `count` pictures starting at picture `first`, pulling outputs whenever the encoder holds back
// input, then drains it; every output in order.
inline std::vector<EncodedPicture> EncodeAndDrain(IMFTransform* encoder, const EncoderSetup& setup,
                                                  UINT32 first, UINT32 count) {
  std::vector<EncodedPicture> pictures;
  auto pull_all = [&] {
    EncodedPicture picture;
    HRESULT hr = S_OK;
    while ((hr = PullPicture(encoder, &picture)) == S_OK) pictures.push_back(picture);
    EXPECT_EQ(hr, MF_E_TRANSFORM_NEED_MORE_INPUT);
  };
  for (UINT32 i = first; i < first + count; ++i) {
    ComPtr<IMFSample> input =
        SampleWith(Nv12Picture(setup.width, setup.height, i), LONGLONG{i} * kFrameDuration, kFrameDuration);
    HRESULT hr = encoder->ProcessInput(0, input.Get(), 0);
    if (hr == MF_E_NOTACCEPTING) {
      pull_all();
      hr = encoder->ProcessInput(0, input.Get(), 0);
    }
    EXPECT_EQ(hr, S_OK);
  }
  EXPECT_EQ(encoder->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
  pull_all();
  return pictures;
}

// NAL unit types of an Annex B stream, in order.
inline std::vector<int> NalTypes(const std::vector<BYTE>& stream) {
  std::vector<int> types;
  for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      types.push_back(stream[i + 3] & 0x1F);
      i += 2;
    }
  }
  return types;
}

}  // namespace mf_testing
