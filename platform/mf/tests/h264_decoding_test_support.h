#pragma once

// Finding and setting up the software H.264 decoder as our code does, feeding it access units that the
// software encoder made and reading the pictures it gives back.

#include <optional>
#include <vector>

#include "h264_test_support.h"

namespace mf_testing {

// The first synchronous decoder from H.264 to NV12 that activates, or null.
inline ComPtr<IMFTransform> FindH264Decoder() {
  const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_H264};
  const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_NV12};
  IMFActivate** activates = nullptr;
  UINT32 count = 0;
  EXPECT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_SORTANDFILTER, &input,
                      &output, &activates, &count),
            S_OK);
  ComPtr<IMFTransform> decoder;
  for (UINT32 i = 0; i < count; ++i) {
    if (!decoder) activates[i]->ActivateObject(IID_PPV_ARGS(decoder.GetAddressOf()));
    activates[i]->Release();
  }
  CoTaskMemFree(activates);
  return decoder;
}

struct DecoderSetup {
  UINT32 width = 160;
  UINT32 height = 96;
  bool low_latency = true;
};

// The input and output types, low latency when asked, and the start of streaming.
inline void ConfigureDecoder(IMFTransform* decoder, const DecoderSetup& setup) {
  ASSERT_EQ(
      decoder->SetInputType(
          0, VideoType({.subtype = MFVideoFormat_H264, .width = setup.width, .height = setup.height}).Get(),
          0),
      S_OK);
  ASSERT_EQ(decoder->SetOutputType(0,
                                   VideoType({.subtype = MFVideoFormat_NV12,
                                              .width = setup.width,
                                              .height = setup.height,
                                              .stride = static_cast<INT32>(setup.width)})
                                       .Get(),
                                   0),
            S_OK);
  ComPtr<IMFAttributes> attributes;
  if (SUCCEEDED(decoder->GetAttributes(attributes.GetAddressOf())) && attributes) {
    ASSERT_EQ(attributes->SetUINT32(MF_LOW_LATENCY, setup.low_latency ? 1 : 0), S_OK);
  }
  for (const MFT_MESSAGE_TYPE message :
       {MFT_MESSAGE_COMMAND_FLUSH, MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, MFT_MESSAGE_NOTIFY_START_OF_STREAM}) {
    ASSERT_EQ(decoder->ProcessMessage(message, 0), S_OK);
  }
}

// `count` access units of the encoder's pictures 0, 1, ... of that size, the first an IDR picture with
// its parameter sets. Empty when this machine has no encoder.
inline std::vector<std::vector<BYTE>> EncodeAccessUnits(UINT32 width, UINT32 height, UINT32 count) {
  ComPtr<IMFTransform> encoder;
  if (FAILED(CoCreateInstance(CLSID_MSH264EncoderMFT, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(encoder.GetAddressOf())))) {
    return {};
  }
  const EncoderSetup setup{.width = width, .height = height};
  Configure(encoder.Get(), setup);
  std::vector<std::vector<BYTE>> units;
  for (const EncodedPicture& picture : EncodeAndDrain(encoder.Get(), setup, 0, count)) {
    units.push_back(picture.bytes);
  }
  return units;
}

// What the output type says of the pictures after a stream change.
struct OutputLayout {
  UINT32 width = 0;
  UINT32 height = 0;
  INT32 stride = 0;
  MFVideoArea aperture{};
};

struct DecodedOutput {
  std::vector<BYTE> bytes;
  LONGLONG time = -1;
  OutputLayout layout;
};

inline OutputLayout LayoutOf(IMFMediaType* type) {
  OutputLayout layout;
  EXPECT_EQ(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &layout.width, &layout.height), S_OK);
  UINT32 stride = 0;
  EXPECT_EQ(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride), S_OK);
  layout.stride = static_cast<INT32>(stride);
  UINT32 size = 0;
  EXPECT_EQ(type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&layout.aperture),
                          sizeof layout.aperture, &size),
            S_OK);
  EXPECT_EQ(size, sizeof layout.aperture);
  return layout;
}

// Feeds access units and pulls pictures the way our code does: outputs first when the decoder refuses
// input, and a new NV12 output type at every stream change.
class DecodeLoop {
 public:
  explicit DecodeLoop(IMFTransform* decoder) : decoder_(decoder) {}

  void Feed(const std::vector<BYTE>& unit, LONGLONG time) {
    ComPtr<IMFSample> sample = SampleWith(unit, time, kFrameDuration);
    HRESULT hr = decoder_->ProcessInput(0, sample.Get(), 0);
    if (hr == MF_E_NOTACCEPTING) {
      Pull();
      hr = decoder_->ProcessInput(0, sample.Get(), 0);
    }
    EXPECT_EQ(hr, S_OK);
    Pull();
  }

  // Pulls until the decoder needs more input.
  void Pull() {
    while (true) {
      ComPtr<IMFSample> sample;
      DWORD status = 0;
      const HRESULT hr = PullOutput(decoder_, &sample, &status);
      if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
        EXPECT_EQ(status, DWORD{MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE});
        ++stream_changes;
        Renegotiate();
        continue;
      }
      if (hr != S_OK) {
        EXPECT_EQ(hr, MF_E_TRANSFORM_NEED_MORE_INPUT);
        return;
      }
      DecodedOutput output{.bytes = SampleBytes(sample.Get()), .time = -1, .layout = layout_};
      sample->GetSampleTime(&output.time);
      outputs.push_back(std::move(output));
    }
  }

  std::vector<DecodedOutput> outputs;
  int stream_changes = 0;

 private:
  void Renegotiate() {
    ComPtr<IMFMediaType> type;
    for (DWORD i = 0; decoder_->GetOutputAvailableType(0, i, type.ReleaseAndGetAddressOf()) == S_OK; ++i) {
      GUID subtype{};
      if (SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_NV12) {
        ASSERT_EQ(decoder_->SetOutputType(0, type.Get(), 0), S_OK);
        layout_ = LayoutOf(type.Get());
        return;
      }
    }
    ADD_FAILURE() << "no NV12 output type after a stream change";
  }

  IMFTransform* decoder_;
  OutputLayout layout_;
};

}  // namespace mf_testing
