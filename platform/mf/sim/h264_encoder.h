#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
class H264Encoder final : public TransformShell<quorv::com::RuntimeClass<IMFTransform, ICodecAPI>>,
                          public LiveCounted<H264Encoder> {
 public:
  static constexpr std::size_t kLookahead = 2;

  HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD dwInputStreamID,
                                               MFT_INPUT_STREAM_INFO* pStreamInfo) override;
  HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD dwOutputStreamID,
                                                MFT_OUTPUT_STREAM_INFO* pStreamInfo) override;
  HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                                  IMFMediaType** ppType) override;
  HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                   IMFMediaType** ppType) override;
  HRESULT STDMETHODCALLTYPE SetInputType(DWORD dwInputStreamID, IMFMediaType* pType, DWORD dwFlags) override;
  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD dwOutputStreamID, IMFMediaType* pType,
                                          DWORD dwFlags) override;
  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD dwInputStreamID, DWORD* pdwFlags) override;
  HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* pdwFlags) override;
  HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) override;
  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamID, IMFSample* pSample, DWORD dwFlags) override;
  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                          MFT_OUTPUT_DATA_BUFFER* pOutputSamples, DWORD* pdwStatus) override;

  HRESULT STDMETHODCALLTYPE IsSupported(const GUID* Api) override;
  HRESULT STDMETHODCALLTYPE IsModifiable(const GUID* Api) override;
  HRESULT STDMETHODCALLTYPE GetParameterRange(const GUID*, VARIANT*, VARIANT*, VARIANT*) override;
  HRESULT STDMETHODCALLTYPE GetParameterValues(const GUID*, VARIANT**, ULONG*) override;
  HRESULT STDMETHODCALLTYPE GetDefaultValue(const GUID*, VARIANT*) override;
  HRESULT STDMETHODCALLTYPE GetValue(const GUID* Api, VARIANT* Value) override;
  HRESULT STDMETHODCALLTYPE SetValue(const GUID* Api, VARIANT* Value) override;
  HRESULT STDMETHODCALLTYPE RegisterForEvent(const GUID*, LONG_PTR) override;
  HRESULT STDMETHODCALLTYPE UnregisterForEvent(const GUID*) override;
  HRESULT STDMETHODCALLTYPE SetAllDefaults() override;
  HRESULT STDMETHODCALLTYPE SetValueWithNotify(const GUID*, VARIANT*, GUID**, ULONG*) override;
  HRESULT STDMETHODCALLTYPE SetAllDefaultsWithNotify(GUID**, ULONG*) override;
  HRESULT STDMETHODCALLTYPE GetAllSettings(IStream*) override;
  HRESULT STDMETHODCALLTYPE SetAllSettings(IStream*) override;
  HRESULT STDMETHODCALLTYPE SetAllSettingsWithNotify(IStream*, GUID**, ULONG*) override;

  // For winsim::SignalOutputStreamChange.
  void SignalStreamChange();

 private:
  struct HeldPicture {
    EncodedPicture picture;
    SampleTiming timing;
  };
  enum class StreamChange { kNone, kSignalled, kAwaitingOutputType };

  HRESULT CurrentType(bool output, IMFMediaType** type) override;
  bool TypesSet() const { return input_ && output_ && stream_change_ != StreamChange::kAwaitingOutputType; }
  bool OutputReady() const;
  // A new OpenH264 session for the output type and the properties; the sequence header follows it.
  HRESULT StartSession();
  HRESULT Encode(const BYTE* data, DWORD length, HeldPicture* held);

  std::mutex mutex_;
  std::optional<VideoFormat> input_;
  std::optional<VideoFormat> output_;
  std::vector<BYTE> sequence_header_;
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
