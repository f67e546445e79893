#pragma once

// What the transform tests share: creating the transforms, media types, pictures and samples, and
// pulling one output.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/mf.h"

namespace mf_testing {

using Microsoft::WRL::ComPtr;

// Each test joins the multithreaded apartment and starts Media Foundation, as our code does.
class TransformTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  }
  // A fixture releases the objects it holds before this runs: members would otherwise be released after
  // Media Foundation and the apartment are gone, which Windows does not allow, and a transform's worker
  // threads could then still be running when the process ends.
  void TearDown() override {
    MFShutdown();
    CoUninitialize();
  }

  static ComPtr<IMFTransform> Create(const CLSID& clsid) {
    ComPtr<IMFTransform> transform;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(transform.GetAddressOf())),
              S_OK);
    return transform;
  }

  // For a fixture's SetUp. Windows always has both transforms; Wine has them only with its GStreamer
  // back end, and without it the case is skipped rather than failed.
  void CreateOrSkip(const CLSID& clsid, ComPtr<IMFTransform>* transform) {
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_PPV_ARGS(transform->ReleaseAndGetAddressOf()));
#if defined(_WIN32)
    if (hr == REGDB_E_CLASSNOTREG || hr == E_FAIL) GTEST_SKIP() << "this Windows lacks the transform";
#endif
    ASSERT_EQ(hr, S_OK);
  }
};

struct VideoTypeValues {
  GUID subtype{};
  UINT32 width = 0;
  UINT32 height = 0;
  UINT32 fps = 30;
  UINT32 bitrate = 0;  // MF_MT_AVG_BITRATE when not 0
  UINT32 profile = 0;  // MF_MT_MPEG2_PROFILE when not 0
  INT32 stride = 0;    // MF_MT_DEFAULT_STRIDE when not 0
};

// A progressive video type.
inline ComPtr<IMFMediaType> VideoType(const VideoTypeValues& values) {
  ComPtr<IMFMediaType> type;
  EXPECT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  EXPECT_EQ(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
  EXPECT_EQ(type->SetGUID(MF_MT_SUBTYPE, values.subtype), S_OK);
  EXPECT_EQ(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, values.width, values.height), S_OK);
  EXPECT_EQ(MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, values.fps, 1), S_OK);
  EXPECT_EQ(type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive), S_OK);
  if (values.bitrate != 0) {
    EXPECT_EQ(type->SetUINT32(MF_MT_AVG_BITRATE, values.bitrate), S_OK);
  }
  if (values.profile != 0) {
    EXPECT_EQ(type->SetUINT32(MF_MT_MPEG2_PROFILE, values.profile), S_OK);
  }
  if (values.stride != 0) {
    EXPECT_EQ(type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(values.stride)), S_OK);
  }
  return type;
}

// A sample of one memory buffer of `capacity` bytes holding `bytes`; a negative time or duration is left
// unset.
inline ComPtr<IMFSample> MakeSample(const std::vector<BYTE>& bytes, DWORD capacity, LONGLONG time,
                                    LONGLONG duration) {
  ComPtr<IMFSample> sample;
  ComPtr<IMFMediaBuffer> buffer;
  EXPECT_EQ(MFCreateSample(sample.GetAddressOf()), S_OK);
  EXPECT_EQ(MFCreateMemoryBuffer(capacity, buffer.GetAddressOf()), S_OK);
  if (!bytes.empty()) {
    BYTE* data = nullptr;
    EXPECT_EQ(buffer->Lock(&data, nullptr, nullptr), S_OK);
    std::memcpy(data, bytes.data(), bytes.size());
    EXPECT_EQ(buffer->Unlock(), S_OK);
  }
  EXPECT_EQ(buffer->SetCurrentLength(static_cast<DWORD>(bytes.size())), S_OK);
  EXPECT_EQ(sample->AddBuffer(buffer.Get()), S_OK);
  if (time >= 0) {
    EXPECT_EQ(sample->SetSampleTime(time), S_OK);
  }
  if (duration >= 0) {
    EXPECT_EQ(sample->SetSampleDuration(duration), S_OK);
  }
  return sample;
}

inline ComPtr<IMFSample> SampleWith(const std::vector<BYTE>& bytes, LONGLONG time = -1,
                                    LONGLONG duration = -1) {
  return MakeSample(bytes, static_cast<DWORD>(bytes.size()), time, duration);
}

inline std::vector<BYTE> SampleBytes(IMFSample* sample) {
  ComPtr<IMFMediaBuffer> buffer;
  EXPECT_EQ(sample->ConvertToContiguousBuffer(buffer.GetAddressOf()), S_OK);
  if (!buffer) return {};
  BYTE* data = nullptr;
  DWORD length = 0;
  EXPECT_EQ(buffer->Lock(&data, nullptr, &length), S_OK);
  std::vector<BYTE> bytes(data, data + length);
  EXPECT_EQ(buffer->Unlock(), S_OK);
  return bytes;
}

// ProcessOutput into a new sample of the size the transform asks for (neither transform provides
// samples). `output` is left empty unless the call succeeds.
inline HRESULT PullOutput(IMFTransform* transform, ComPtr<IMFSample>* output, DWORD* status = nullptr) {
  MFT_OUTPUT_STREAM_INFO info{};
  EXPECT_EQ(transform->GetOutputStreamInfo(0, &info), S_OK);
  EXPECT_EQ(info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES, 0u);
  ComPtr<IMFSample> sample = MakeSample({}, info.cbSize, -1, -1);
  MFT_OUTPUT_DATA_BUFFER buffer{};
  buffer.pSample = sample.Get();
  DWORD process_status = 0;
  const HRESULT hr = transform->ProcessOutput(0, 1, &buffer, &process_status);
  if (status != nullptr) *status = buffer.dwStatus;
  if (SUCCEEDED(hr)) *output = sample;
  return hr;
}

// An NV12 picture of a gradient that moves with `step` under noise that changes with it, so that an
// encoder's rate control has something to trade.
inline std::vector<BYTE> Nv12Picture(UINT32 width, UINT32 height, UINT32 step) {
  std::vector<BYTE> picture(std::size_t{width} * height * 3 / 2);
  UINT32 noise = step * 2654435761u + 1;
  for (UINT32 y = 0; y < height; ++y) {
    for (UINT32 x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      picture[std::size_t{y} * width + x] =
          static_cast<BYTE>(((x * 3 + y * 2 + step * 5) & 0xBF) + (noise >> 26));
    }
  }
  for (std::size_t i = std::size_t{width} * height; i < picture.size(); ++i) {
    picture[i] = static_cast<BYTE>(128 + ((i + step) % 32));
  }
  return picture;
}

}  // namespace mf_testing
