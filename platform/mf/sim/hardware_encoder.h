#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "codec_api_defaults.h"
#include "encoder_properties.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"
#include "platform/sim/mf_control.h"
#include "sample_io.h"
#include "transform_shell.h"
#include "video_engine.h"

namespace winsim {

enum class HardwareCodec { kH264, kHevc, kAv1 };

// The class ids under which the stand-in's display drivers register their encoders; our code finds them
// through MFTEnumEx only.
inline constexpr CLSID kH264HardwareEncoderClsid =
    quorv_com_detail::parse_guid("5b1c0f3e-7d2a-4e61-9a0b-3c4d5e6f7a01");
inline constexpr CLSID kHevcHardwareEncoderClsid =
    quorv_com_detail::parse_guid("5b1c0f3e-7d2a-4e61-9a0b-3c4d5e6f7a02");
inline constexpr CLSID kAv1HardwareEncoderClsid =
    quorv_com_detail::parse_guid("5b1c0f3e-7d2a-4e61-9a0b-3c4d5e6f7a03");

// A hardware video encoder as a display driver registers it: asynchronous (locked until the caller sets
// MF_TRANSFORM_ASYNC_UNLOCK), Direct3D 11 aware, driven through its event generator (METransformNeedInput
// for each input it takes, METransformHaveOutput for each access unit). It takes NV12, or P010 for HEVC
// and AV1, in DXGI surface buffers (memory buffers too) and writes into the caller's samples, or into its
// own (winsim::SetHardwareEncodersProvideSamples). Its engine
// runs on a thread of its own, one picture at a time.
class HardwareEncoder final
    : public CodecApiDefaults<
          TransformShell<quorv::com::RuntimeClass<IMFTransform, ICodecAPI, IMFMediaEventGenerator>>>,
      public LiveCounted<HardwareEncoder> {
 public:
  explicit HardwareEncoder(HardwareCodec codec);
  ~HardwareEncoder();

  HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** pAttributes) override;
  HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD dwInputStreamID,
                                                     IMFAttributes** pAttributes) override;

  HRESULT STDMETHODCALLTYPE IsSupported(const GUID* Api) override;
  HRESULT STDMETHODCALLTYPE IsModifiable(const GUID* Api) override;
  HRESULT STDMETHODCALLTYPE GetValue(const GUID* Api, VARIANT* Value) override;
  HRESULT STDMETHODCALLTYPE SetValue(const GUID* Api, VARIANT* Value) override;

  HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) override;
  HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) override;
  HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) override;
  HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                       const PROPVARIANT* pvValue) override;

  // For winsim::LatestHardwareEncoder.
  HardwareEncoderRecord Record();

 private:
  struct Job {
    std::vector<BYTE> picture;
    SampleTiming timing;
    bool keyframe = false;
    // MFSampleExtension_LongTermReferenceFrameInfo of its output, when long-term references are on.
    std::optional<UINT32> ltr_info;
  };
  struct Output {
    EnginePicture picture;
    SampleTiming timing;
    std::optional<UINT32> ltr_info;
  };

  HRESULT Admit(std::string_view operation) override;
  void DescribeInput(MFT_INPUT_STREAM_INFO* info) const override;
  void DescribeOutput(MFT_OUTPUT_STREAM_INFO* info) const override;
  HRESULT HandleMessage(MFT_MESSAGE_TYPE message) override;
  HRESULT HandleMessageWithParam(MFT_MESSAGE_TYPE message, ULONG_PTR param) override;
  bool AcceptsInput() const override;
  bool OutputReady() const override { return !outputs_.empty(); }
  HRESULT ConsumeInput(IMFSample* sample) override;
  HRESULT ProduceOutput(MFT_OUTPUT_DATA_BUFFER& output) override;
  HRESULT OfferType(bool output, DWORD index, IMFMediaType** type) override;
  HRESULT SetType(bool output, IMFMediaType* type, bool test_only) override;

  bool IsOutputSubtype(const GUID& subtype) const;
  bool IsLongTermProperty(const GUID& api) const;
  HRESULT SetLongTermProperty(const GUID& api, const VARIANT& value);
  HRESULT StartEngine();
  EngineSettings Settings() const;
  std::optional<UINT32> Qp() const;
  // What the caller wants of the next input: drawn from the pending requests, which it clears.
  Job TakeRequests();
  void Work();
  void Raise(MediaEventType type, HRESULT status);

  const HardwareCodec codec_;
  const bool provides_samples_;
  Microsoft::WRL::ComPtr<IMFAttributes> attributes_;
  Microsoft::WRL::ComPtr<IMFAttributes> input_attributes_;
  Microsoft::WRL::ComPtr<IMFMediaEventQueue> events_;
  Microsoft::WRL::ComPtr<IMFDXGIDeviceManager> device_manager_;
  EncoderProperties properties_;
  std::vector<HardwareCodecValue> values_;
  // Long-term reference frames the caller asked for (CODECAPI_AVEncVideoLTRBufferControl); 0: none.
  UINT32 ltr_frames_ = 0;
  std::optional<UINT32> mark_slot_;
  UINT32 use_slots_ = 0;
  bool force_keyframe_ = false;
  bool first_input_ = true;

  std::unique_ptr<VideoEngine> engine_;
  // METransformNeedInput events sent and not yet answered by an input.
  unsigned input_requests_ = 0;
  std::optional<Job> job_;
  std::deque<Output> outputs_;
  std::condition_variable job_arrived_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace winsim
