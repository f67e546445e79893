#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "openh264_decoding.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"
#include "sample_io.h"
#include "transform_shell.h"
#include "video_format.h"

namespace winsim {

// What CoCreateInstance makes for CLSID_CMSH264DecoderMFT, and what MFTEnumEx finds for H.264 to NV12: a
// synchronous software H.264 decoder backed by OpenH264, in its software mode (no Direct3D manager). The
// input type (H.264) comes first; each input sample holds one access unit. Output is NV12 into the
// caller's samples (the decoder does not provide samples), one picture a sample with its input's time and
// duration, laid out in the coded size (16-aligned) with the coded width as stride.
//
// The first picture, and every picture of another size, ends the output type: ProcessOutput answers
// MF_E_TRANSFORM_STREAM_CHANGE with MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE and clears the type, and
// GetOutputAvailableType then offers NV12 of the coded size with MF_MT_MINIMUM_DISPLAY_APERTURE for the
// visible picture, as Windows' decoder does. Unless MF_LOW_LATENCY is set on its attributes it holds
// kHeldPictures decoded pictures back, as a decoder that waits for reordering does, until more input or a
// drain lets them out.
class H264Decoder final : public TransformShell<quorv::com::RuntimeClass<IMFTransform>>,
                          public LiveCounted<H264Decoder> {
 public:
  static constexpr std::size_t kHeldPictures = 2;

  H264Decoder();

  HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** pAttributes) override;

 private:
  struct HeldPicture {
    DecodedPicture picture;
    SampleTiming timing;
  };

  bool LowLatency() const;
  bool AcceptsInput() const override { return !OutputReady() && !draining_; }
  bool OutputReady() const override;
  HRESULT OfferType(bool output, DWORD index, IMFMediaType** type) override;
  HRESULT SetType(bool output, IMFMediaType* type, bool test_only) override;
  // Whether an output type can take the pictures: NV12 of the stream's visible or coded size.
  bool FitsOutput(const VideoFormat& format) const;
  void DescribeInput(MFT_INPUT_STREAM_INFO* info) const override;
  void DescribeOutput(MFT_OUTPUT_STREAM_INFO* info) const override;
  HRESULT HandleMessage(MFT_MESSAGE_TYPE message) override;
  HRESULT ConsumeInput(IMFSample* sample) override;
  HRESULT ProduceOutput(MFT_OUTPUT_DATA_BUFFER& output) override;

  Microsoft::WRL::ComPtr<IMFAttributes> attributes_;
  std::unique_ptr<OpenH264Decoding> decoding_;
  std::deque<HeldPicture> held_;
  bool draining_ = false;
  // The visible size of the pictures the last stream change announced; unknown before the first.
  std::optional<std::pair<UINT32, UINT32>> stream_size_;
};

}  // namespace winsim
