#pragma once

#include <atomic>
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
// own (winsim::SetHardwareEncodersProvideSamples). Its engine runs on a thread of its own, one picture at a
// time, once it holds as many inputs as its depth (winsim::SetHardwareEncoderInputDepth). Like Windows'
// asynchronous transforms it must be shut down (IMFShutdown) before its last release; one that is not is
// reported as the leak it would be.
class HardwareEncoder final
    : public CodecApiDefaults<TransformShell<
          quorv::com::RuntimeClass<IMFTransform, ICodecAPI, IMFMediaEventGenerator, IMFShutdown>>>,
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

  HRESULT STDMETHODCALLTYPE Shutdown() override;
  HRESULT STDMETHODCALLTYPE GetShutdownStatus(MFSHUTDOWN_STATUS* pStatus) override;

  // For winsim::LatestHardwareEncoder and the other controls of the latest encoder.
  HardwareEncoderRecord Record();
  void HoldOutput(bool hold);
  void FailNextPicture();
  // For winsim::SignalOutputStreamChange.
  void SignalStreamChange();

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

  enum class StreamChange { kNone, kSignalled, kAwaitingOutputType };

  HRESULT Admit(std::string_view operation) override;
  bool TypesSet() const override {
    return input_ && output_ && stream_change_ != StreamChange::kAwaitingOutputType;
  }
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
  // Whether the worker has a picture to encode: as soon as it holds `depth_` of them, or any while draining.
  bool ReadyToEncode() const;
  // Asks for input until what it holds and what it asked for make `depth_`.
  void RequestInputs();
  void StopWorker();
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
  // How many inputs it holds before it encodes the oldest.
  const std::size_t depth_;
  // METransformNeedInput events sent and not yet answered by an input; a flush or a drain voids them.
  std::size_t input_requests_ = 0;
  std::deque<Job> jobs_;
  std::deque<Output> outputs_;
  bool draining_ = false;
  StreamChange stream_change_ = StreamChange::kNone;
  bool hold_output_ = false;
  bool fail_next_picture_ = false;
  std::condition_variable job_arrived_;
  bool stopping_ = false;
  std::atomic<bool> shut_down_{false};
  std::thread worker_;
};

}  // namespace winsim
