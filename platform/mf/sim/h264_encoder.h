#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "codec_api_defaults.h"
#include "encoder_properties.h"
#include "openh264_session.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"
#include "sample_io.h"
#include "transform_shell.h"
#include "video_format.h"

namespace winsim {

// What CoCreateInstance makes for CLSID_MSH264EncoderMFT: a synchronous software H.264 encoder backed by
// OpenH264. The output type comes first and carries the SPS and PPS once set; inputs are NV12 or I420
// pictures of the output's size, each encoded when it comes in and handed out into the caller's samples
// (the encoder does not provide samples). Without low-latency mode it holds kLookahead pictures back, as
// an encoder with lookahead does, until a drain releases them.
class H264Encoder final
    : public CodecApiDefaults<TransformShell<quorv::com::RuntimeClass<IMFTransform, ICodecAPI>>>,
      public LiveCounted<H264Encoder> {
 public:
  static constexpr std::size_t kLookahead = 2;

  H264Encoder();
  ~H264Encoder();

  HRESULT STDMETHODCALLTYPE IsSupported(const GUID* Api) override;
  HRESULT STDMETHODCALLTYPE IsModifiable(const GUID* Api) override;
  HRESULT STDMETHODCALLTYPE GetValue(const GUID* Api, VARIANT* Value) override;
  HRESULT STDMETHODCALLTYPE SetValue(const GUID* Api, VARIANT* Value) override;

  // For winsim::SignalOutputStreamChange.
  void SignalStreamChange();
  // For winsim::LatestSoftwareH264Encoder.
  using TransformShell::Given;

 private:
  struct HeldPicture {
    EncodedPicture picture;
    SampleTiming timing;
  };
  enum class StreamChange { kNone, kSignalled, kAwaitingOutputType };

  bool TypesSet() const override {
    return input_ && output_ && stream_change_ != StreamChange::kAwaitingOutputType;
  }
  // Output first: what is ready, a drain in progress or a format change the caller has not seen yet.
  bool AcceptsInput() const override {
    return !OutputReady() && !draining_ && stream_change_ == StreamChange::kNone;
  }
  HRESULT OfferType(bool output, DWORD index, IMFMediaType** type) override;
  HRESULT SetType(bool output, IMFMediaType* type, bool test_only) override;
  HRESULT SetOutputFormat(IMFMediaType* type, bool test_only);
  HRESULT SetInputFormat(IMFMediaType* type, bool test_only);
  void DescribeInput(MFT_INPUT_STREAM_INFO* info) const override;
  void DescribeOutput(MFT_OUTPUT_STREAM_INFO* info) const override;
  HRESULT HandleMessage(MFT_MESSAGE_TYPE message) override;
  bool OutputReady() const override;
  HRESULT ConsumeInput(IMFSample* sample) override;
  HRESULT ProduceOutput(MFT_OUTPUT_DATA_BUFFER& output) override;
  // A new OpenH264 session for the output type and the properties; the sequence header follows it.
  HRESULT StartSession();
  HRESULT Encode(const BYTE* data, DWORD length, HeldPicture* held);

  EncoderProperties properties_;
  std::unique_ptr<OpenH264Session> session_;
  bool restart_session_ = false;
  bool force_key_frame_ = false;
  std::deque<HeldPicture> held_;
  bool draining_ = false;
  StreamChange stream_change_ = StreamChange::kNone;
  // The chroma planes of an NV12 picture, split for OpenH264.
  std::vector<BYTE> u_plane_;
  std::vector<BYTE> v_plane_;
};

}  // namespace winsim
