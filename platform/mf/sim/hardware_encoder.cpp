/*
 * Implements an asynchronous encoder transform for H.264, HEVC or AV1 whose pictures are encoded
 * on a worker thread by a VideoEngine. IMFTransform calls other than GetAttributes are refused
 * until MF_TRANSFORM_ASYNC_UNLOCK is set. The caller sets the output type, then the input type,
 * and begins streaming, which creates the engine. METransformNeedInput events then ask for inputs;
 * ConsumeInput queues each picture as a Job together with its pending key-frame and long-term
 * requests, and the worker encodes jobs once depth_ are queued or a drain runs. Each encoded
 * picture waits in outputs_ with a METransformHaveOutput event until ProduceOutput copies it out.
 * Global functions let tests reach the newest encoder to hold output, fail a picture or queue
 * events.
 */
#include "hardware_encoder.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "event_queue.h"
#include "platform/sim/d3d11_control.h"
#include "stand_in_attributes.h"

namespace winsim {
namespace {

// QP of quality mode when no CODECAPI_AVEncVideoEncodeQP was set.
constexpr UINT32 kDefaultQualityQp = 26;
// The largest number of long-term reference slots CODECAPI_AVEncVideoLTRBufferControl may ask for.
constexpr UINT32 kMaxLongTermFrames = 2;

// Controls reach the encoder a test's backend made through this; an encoder leaves it as it goes.
std::mutex g_latest_mutex;
// Holds only the newest constructed encoder; its destructor clears this only if no newer encoder
// replaced it.
HardwareEncoder* g_latest = nullptr;
// What encoders created from now on do about output samples, and how many inputs they hold.
std::atomic<bool> g_provide_samples{false};
// A depth of N makes the worker wait until N inputs are queued, except during a drain.
std::atomic<std::size_t> g_input_depth{1};
// Encoders released without IMFShutdown::Shutdown: on Windows each would live on with its worker.
std::atomic<std::int64_t> g_released_without_shutdown{0};

// P010 stores each sample in two bytes, which doubles the 4:2:0 size: 1920x1080 is 3110400 bytes
// as NV12 and 6220800 as P010.
DWORD PictureBytes(const VideoFormat& format) {
  const DWORD bytes = format.width * format.height * 3 / 2;
  return format.subtype == MFVideoFormat_P010 ? 2 * bytes : bytes;
}

// Only the sample's first buffer is tested for a DXGI surface, whose texture is read through
// ReadTexturePixels. Otherwise the bytes ReadSampleBytes hands over are copied; their length is
// checked later by ConsumeInput.
HRESULT ReadPicture(IMFSample* sample, std::vector<BYTE>* picture) {
  Microsoft::WRL::ComPtr<IMFMediaBuffer> buffer;
  if (const HRESULT hr = sample->GetBufferByIndex(0, buffer.GetAddressOf()); FAILED(hr)) return hr;
  Microsoft::WRL::ComPtr<IMFDXGIBuffer> surface;
  if (SUCCEEDED(buffer.As(&surface))) {
    // The hardware reads the texture itself: no mapping, no copy through the buffer.
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    if (const HRESULT hr = surface->GetResource(IID_PPV_ARGS(texture.GetAddressOf())); FAILED(hr)) return hr;
    *picture = ReadTexturePixels(texture.Get());
    return S_OK;
  }
  return ReadSampleBytes(sample, [&](const BYTE* data, DWORD length) {
    picture->assign(data, data + length);
    return S_OK;
  });
}

// Keeps the VARIANT type and, for 32-bit, 64-bit and boolean values, the number, with a true
// boolean recorded as 1. Other types are recorded with the value left at its default.
HardwareCodecValue Recorded(const GUID& api, const VARIANT& value) {
  HardwareCodecValue recorded{.api = api, .type = value.vt};
  if (value.vt == VT_UI4) recorded.value = value.ulVal;
  if (value.vt == VT_UI8) recorded.value = value.ullVal;
  if (value.vt == VT_BOOL) recorded.value = value.boolVal != VARIANT_FALSE ? 1 : 0;
  return recorded;
}

}  // namespace

HardwareEncoder::HardwareEncoder(HardwareCodec codec)
    : codec_(codec), provides_samples_(g_provide_samples.load()), depth_(g_input_depth.load()) {
  auto attributes = quorv::com::Make<StandInAttributes>();
  // These are the attributes GetAttributes hands out; Admit reads MF_TRANSFORM_ASYNC_UNLOCK from
  // this same store.
  attributes->SetUINT32(MF_TRANSFORM_ASYNC, 1);
  attributes->SetUINT32(MF_SA_D3D11_AWARE, 1);
  attributes_ = attributes;
  auto input_attributes = quorv::com::Make<StandInAttributes>();
  input_attributes->SetUINT32(MF_SA_D3D11_BINDFLAGS, D3D11_BIND_VIDEO_ENCODER);
  input_attributes_ = input_attributes;
  events_ = quorv::com::Make<EventQueue>();
  worker_ = std::thread([this] { Work(); });
  std::lock_guard latest(g_latest_mutex);
  g_latest = this;
}

HardwareEncoder::~HardwareEncoder() {
  {
    std::lock_guard latest(g_latest_mutex);
    if (g_latest == this) g_latest = nullptr;
  }
  // Releasing without Shutdown is counted and reported. The worker is still stopped here because
  // its thread uses this object and must be joined before the members go.
  if (!shut_down_) {
    ++g_released_without_shutdown;
    std::fputs(
        "winsim: a hardware encoder transform was released without IMFShutdown::Shutdown; Windows keeps such "
        "a transform and its worker for the rest of the process\n",
        stderr);
  }
  StopWorker();
  events_->Shutdown();
}

void HardwareEncoder::StopWorker() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock so the worker's wait predicate cannot miss it. The join
    // waits for any picture being encoded to finish, and a second call, as from the destructor
    // after Shutdown, finds the thread already joined.
    stopping_ = true;
  }
  job_arrived_.notify_all();
  if (worker_.joinable()) worker_.join();
}

HRESULT HardwareEncoder::Shutdown() {
  if (const HRESULT scripted =
          detail::ScriptedHResult("IMFShutdown::Shutdown", TargetOf(static_cast<IMFTransform*>(this)));
      scripted != S_OK) {
    return scripted;
  }
  // exchange makes a second Shutdown return MF_E_SHUTDOWN without stopping anything again.
  if (shut_down_.exchange(true)) return MF_E_SHUTDOWN;
  StopWorker();
  events_->Shutdown();
  return S_OK;
}

HRESULT HardwareEncoder::GetShutdownStatus(MFSHUTDOWN_STATUS* pStatus) {
  if (pStatus == nullptr) return E_POINTER;
  // Before Shutdown there is no status to report.
  if (!shut_down_) return MF_E_INVALIDREQUEST;
  *pStatus = MFSHUTDOWN_COMPLETED;
  return S_OK;
}

HRESULT HardwareEncoder::Admit(std::string_view operation) {
  if (shut_down_) return MF_E_SHUTDOWN;
  // Everything fails after shutdown. Of the rest, only operations named IMFTransform:: other than
  // GetAttributes need a nonzero unlock attribute, so any other operation goes through while
  // locked.
  if (operation.substr(0, 14) != "IMFTransform::" || operation == "IMFTransform::GetAttributes") return S_OK;
  UINT32 unlocked = 0;
  if (FAILED(attributes_->GetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, &unlocked)) || unlocked == 0) {
    return MF_E_TRANSFORM_ASYNC_LOCKED;
  }
  return S_OK;
}

HRESULT HardwareEncoder::GetAttributes(IMFAttributes** pAttributes) {
  if (const HRESULT scripted = Enter("IMFTransform::GetAttributes"); scripted != S_OK) return scripted;
  if (pAttributes == nullptr) return E_POINTER;
  return attributes_.CopyTo(pAttributes);
}

HRESULT HardwareEncoder::GetInputStreamAttributes(DWORD dwInputStreamID, IMFAttributes** pAttributes) {
  if (const HRESULT hr = EnterStream("IMFTransform::GetInputStreamAttributes", dwInputStreamID); hr != S_OK)
    return hr;
  if (pAttributes == nullptr) return E_POINTER;
  return input_attributes_.CopyTo(pAttributes);
}

void HardwareEncoder::DescribeInput(MFT_INPUT_STREAM_INFO* info) const {
  info->dwFlags = MFT_INPUT_STREAM_WHOLE_SAMPLES | MFT_INPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                  MFT_INPUT_STREAM_FIXED_SAMPLE_SIZE;
  if (input_) info->cbSize = PictureBytes(*input_);
}

void HardwareEncoder::DescribeOutput(MFT_OUTPUT_STREAM_INFO* info) const {
  info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER;
  if (provides_samples_) info->dwFlags |= MFT_OUTPUT_STREAM_PROVIDES_SAMPLES;
  // An access unit stays far below the raw picture; the rest is room for the headers in front of it.
  constexpr DWORD kHeaderRoom = 4096;
  // The room is twice the NV12 picture plus the header room: 1920x1080 gives 6220800 + 4096 bytes,
  // which also covers a raw P010 picture.
  if (output_) info->cbSize = output_->width * output_->height * 3 + kHeaderRoom;
  info->cbAlignment = 16;
}

bool HardwareEncoder::IsOutputSubtype(const GUID& subtype) const {
  switch (codec_) {
    case HardwareCodec::kH264:
      return subtype == MFVideoFormat_H264;
    case HardwareCodec::kHevc:
      // HEVC accepts either subtype GUID; a codec value outside the three falls through to false.
      return subtype == MFVideoFormat_HEVC || subtype == MFVideoFormat_H265;
    case HardwareCodec::kAv1:
      return subtype == MFVideoFormat_AV1;
  }
  return false;
}

HRESULT HardwareEncoder::OfferType(bool output, DWORD index, IMFMediaType** type) {
  // Output has one type; input has NV12 then P010, except H.264, which offers only NV12. For
  // example, index 1 for HEVC input passes, while index 1 for H.264 input returns
  // MF_E_NO_MORE_TYPES.
  if (index > 0 && (output || codec_ == HardwareCodec::kH264 || index > 1)) return MF_E_NO_MORE_TYPES;
  if (output) {
    if (output_) return MakeVideoType(*output_, sequence_header_, type);
    const GUID& subtype = codec_ == HardwareCodec::kH264   ? MFVideoFormat_H264
                          : codec_ == HardwareCodec::kHevc ? MFVideoFormat_HEVC
                                                           : MFVideoFormat_AV1;
    return MakeVideoType(VideoFormat{.subtype = subtype}, {}, type);
  }
  if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  // The input offer copies the output's size and rate but clears bitrate and profile.
  VideoFormat offer = *output_;
  offer.subtype = index == 0 ? MFVideoFormat_NV12 : MFVideoFormat_P010;
  offer.average_bitrate = 0;
  offer.profile.reset();
  return MakeVideoType(offer, {}, type);
}

HRESULT HardwareEncoder::SetType(bool output, IMFMediaType* type, bool test_only) {
  // Clearing the output also clears the input, while clearing the input leaves the output; neither
  // touches an existing engine.
  if (type == nullptr) {
    if (!test_only) {
      if (output) output_.reset();
      input_.reset();
    }
    return S_OK;
  }
  VideoFormat format;
  if (const HRESULT hr = ReadVideoFormat(type, &format); FAILED(hr)) return hr;
  if (engine_) {
    // Streaming: only the output type a format change cleared may be set again, and only as it was.
    if (!output || stream_change_ != StreamChange::kAwaitingOutputType ||
        format.subtype != output_->subtype || !format.same_picture(*output_) || !format.same_rate(*output_)) {
      return MF_E_INVALIDREQUEST;
    }
    if (!test_only) stream_change_ = StreamChange::kNone;
    return S_OK;
  }
  if (format.width == 0 || format.height == 0 || format.width % 2 != 0 || format.height % 2 != 0 ||
      (format.interlace != MFVideoInterlace_Unknown && format.interlace != MFVideoInterlace_Progressive)) {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (output) {
    if (!IsOutputSubtype(format.subtype) || !format.has_frame_rate() || format.average_bitrate == 0)
      return MF_E_INVALIDMEDIATYPE;
    if (!test_only) {
      output_ = format;
      // A new output type drops the input type, which must then be set again to match it.
      input_.reset();
    }
    return S_OK;
  }
  if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  // P010 input is refused for H.264, and CreateH264Engine returns nullptr for ten_bit settings
  // too.
  const bool ten_bit_allowed = codec_ != HardwareCodec::kH264;
  if ((format.subtype != MFVideoFormat_NV12 && !(ten_bit_allowed && format.subtype == MFVideoFormat_P010)) ||
      !format.same_picture(*output_) || !format.same_rate(*output_)) {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (!test_only) input_ = format;
  return S_OK;
}

// nullopt, outside quality mode, means rate control by bitrate. In quality mode the low 16 bits of
// the QP property are used, so 0x001C001A gives 26; with no QP set the default is used.
std::optional<UINT32> HardwareEncoder::Qp() const {
  if (properties_.rate_control != eAVEncCommonRateControlMode_Quality) return std::nullopt;
  return properties_.qp_set ? static_cast<UINT32>(properties_.qp & 0xFFFF) : kDefaultQualityQp;
}

// Dereferences output_ and input_, so both types must be set. A zero mean bitrate property falls
// back to the output type's average bitrate.
EngineSettings HardwareEncoder::Settings() const {
  return EngineSettings{
      .width = output_->width,
      .height = output_->height,
      .rate_numerator = output_->rate_numerator,
      .rate_denominator = output_->rate_denominator,
      .ten_bit = input_->subtype == MFVideoFormat_P010,
      .bitrate = properties_.mean_bitrate != 0 ? properties_.mean_bitrate : output_->average_bitrate,
      .qp = Qp(),
      .gop = properties_.gop_size,
      .profile = output_->profile,
  };
}

HRESULT HardwareEncoder::StartEngine() {
  if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
  // Once created, an engine is kept: later begin-streaming or start-of-stream messages return S_OK
  // without applying new types or settings.
  if (engine_) return S_OK;
  const EngineSettings settings = Settings();
  switch (codec_) {
    case HardwareCodec::kH264:
      engine_ = CreateH264Engine(settings);
      break;
    case HardwareCodec::kHevc:
      engine_ = CreateHevcEngine(settings);
      break;
    case HardwareCodec::kAv1:
      engine_ = CreateAv1Engine(settings);
      break;
  }
  // A factory that refuses the settings, such as 10-bit for H.264, fails here as an invalid media
  // type.
  if (!engine_) return MF_E_INVALIDMEDIATYPE;
  // The engine's sequence header is what OfferType attaches to the output type from now on.
  sequence_header_ = engine_->SequenceHeader();
  return S_OK;
}

HRESULT HardwareEncoder::HandleMessage(MFT_MESSAGE_TYPE message) {
  return HandleMessageWithParam(message, 0);
}

HRESULT HardwareEncoder::HandleMessageWithParam(MFT_MESSAGE_TYPE message, ULONG_PTR param) {
  switch (message) {
    case MFT_MESSAGE_SET_D3D_MANAGER: {
      // The parameter is an IUnknown pointer: null drops the device manager, and an object that is
      // not an IMFDXGIDeviceManager returns its QueryInterface error and keeps the old manager.
      auto* unknown = reinterpret_cast<IUnknown*>(param);
      if (unknown == nullptr) {
        device_manager_.Reset();
        return S_OK;
      }
      Microsoft::WRL::ComPtr<IMFDXGIDeviceManager> manager;
      if (const HRESULT hr = unknown->QueryInterface(IID_PPV_ARGS(manager.GetAddressOf())); FAILED(hr))
        return hr;
      device_manager_ = manager;
      return S_OK;
    }
    case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
      return StartEngine();
    case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
      if (const HRESULT hr = StartEngine(); FAILED(hr)) return hr;
      // During a drain no inputs are requested. Otherwise enough METransformNeedInput events are
      // raised to bring queued jobs plus outstanding requests up to depth_.
      if (!draining_) RequestInputs();
      return S_OK;
    case MFT_MESSAGE_COMMAND_FLUSH:
      // Everything held goes, and with it the requests for input: as Windows documents for asynchronous
      // transforms, the next METransformNeedInput follows MFT_MESSAGE_NOTIFY_START_OF_STREAM.
      jobs_.clear();
      outputs_.clear();
      input_requests_ = 0;
      draining_ = false;
      return S_OK;
    case MFT_MESSAGE_COMMAND_DRAIN:
      if (!engine_) return MF_E_TRANSFORM_TYPE_NOT_SET;
      // Every held input is encoded, then METransformDrainComplete; no input is asked for until the next
      // MFT_MESSAGE_NOTIFY_START_OF_STREAM.
      input_requests_ = 0;
      draining_ = true;
      // With nothing queued the drain completes at once. Otherwise the worker raises
      // METransformDrainComplete after the last job; the notify wakes it because draining makes
      // even a job below depth_ ready.
      if (jobs_.empty()) {
        draining_ = false;
        Raise(METransformDrainComplete, S_OK);
      }
      job_arrived_.notify_one();
      return S_OK;
    default:
      return S_OK;
  }
}

bool HardwareEncoder::AcceptsInput() const {
  // Input is accepted only against an outstanding METransformNeedInput request, and never during a
  // drain.
  return engine_ != nullptr && input_requests_ > 0 && !draining_;
}

bool HardwareEncoder::ReadyToEncode() const {
  // With depth 3 and two jobs queued, the worker waits for a third job unless a drain runs.
  return !jobs_.empty() && (draining_ || jobs_.size() >= depth_);
}

void HardwareEncoder::RequestInputs() {
  // Counts requests already raised, so repeated calls never put more than depth_ inputs in flight:
  // depth 2 with one job and no requests raises exactly one event.
  while (jobs_.size() + input_requests_ < depth_) {
    ++input_requests_;
    Raise(METransformNeedInput, S_OK);
  }
}

HardwareEncoder::Job HardwareEncoder::TakeRequests() {
  Job job;
  // The first input after construction is always a key frame, and pending ICodecAPI requests
  // attach to this input only.
  job.keyframe = force_keyframe_ || first_input_;
  if (ltr_frames_ > 0) {
    const UINT32 marked = mark_slot_.value_or(0xFFFF);
    // The marked slot goes in the low 16 bits (0xFFFF when none) and the use bitmap above them:
    // mark slot 1 with use bitmap 1 gives 0x00010001.
    job.ltr_info = marked | (use_slots_ << 16);
    // The engines keep no long-term references; a fresh IDR picture is what any reference would recover.
    job.keyframe = job.keyframe || use_slots_ != 0;
  }
  force_keyframe_ = false;
  first_input_ = false;
  mark_slot_.reset();
  use_slots_ = 0;
  return job;
}

HRESULT HardwareEncoder::ConsumeInput(IMFSample* sample) {
  std::vector<BYTE> picture;
  if (const HRESULT hr = ReadPicture(sample, &picture); FAILED(hr)) return hr;
  const DWORD expected = PictureBytes(*input_);
  // The size checks come before TakeRequests, so a rejected picture does not use up pending
  // key-frame or long-term requests.
  if (picture.size() < expected) return MF_E_BUFFERTOOSMALL;
  if (picture.size() > expected) return E_INVALIDARG;
  Job job = TakeRequests();
  job.picture = std::move(picture);
  job.timing = ReadTiming(sample);
  jobs_.push_back(std::move(job));
  // The used request is replaced at once if the queued jobs leave room below depth_. At depth 1
  // the new job fills that room, so the next request waits for the worker.
  --input_requests_;
  RequestInputs();
  job_arrived_.notify_one();
  return S_OK;
}

void HardwareEncoder::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Waits while a test holds output or no job is ready; stopping takes priority over both.
    job_arrived_.wait(lock, [this] { return stopping_ || (!hold_output_ && ReadyToEncode()); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    Output output{.picture = {}, .timing = job.timing, .ltr_info = job.ltr_info};
    // A test-requested failure drops the picture without calling the engine, and
    // fail_next_picture_ is cleared either way.
    const bool encoded = !std::exchange(fail_next_picture_, false) &&
                         engine_->Encode(job.picture, job.keyframe, &output.picture);
    // The events go out under the lock, so that a flush either comes before this picture or finds its
    // events already queued.
    if (encoded) {
      outputs_.push_back(std::move(output));
      Raise(METransformHaveOutput, S_OK);
    } else {
      Raise(MEError, E_FAIL);
    }
    if (!draining_) {
      RequestInputs();
    } else if (jobs_.empty()) {
      draining_ = false;
      Raise(METransformDrainComplete, S_OK);
    }
  }
}

HRESULT HardwareEncoder::ProduceOutput(MFT_OUTPUT_DATA_BUFFER& output) {
  if (stream_change_ == StreamChange::kSignalled) {
    // The output type is cleared and what was encoded waits until the caller sets it again.
    stream_change_ = StreamChange::kAwaitingOutputType;
    output.dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
    return MF_E_TRANSFORM_STREAM_CHANGE;
  }
  if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
  // Nothing encoded yet reads as needing input, even while jobs are still queued.
  if (outputs_.empty()) return MF_E_TRANSFORM_NEED_MORE_INPUT;
  const Output& ready = outputs_.front();
  if (provides_samples_) {
    // A new sample each time, which the caller releases.
    if (output.pSample != nullptr) return E_INVALIDARG;
    Microsoft::WRL::ComPtr<IMFSample> sample;
    Microsoft::WRL::ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateSample(sample.GetAddressOf());
    if (SUCCEEDED(hr))
      hr = MFCreateMemoryBuffer(static_cast<DWORD>(ready.picture.bytes.size()), buffer.GetAddressOf());
    if (SUCCEEDED(hr)) hr = sample->AddBuffer(buffer.Get());
    if (FAILED(hr)) return hr;
    output.pSample = sample.Detach();
  }
  // Otherwise the caller's sample is required.
  if (output.pSample == nullptr) return E_INVALIDARG;
  HRESULT hr = DeliverBytes(output.pSample, ready.picture.bytes, ready.timing);
  // Set or removed either way: the caller may hand the same sample in again.
  if (SUCCEEDED(hr))
    hr = output.pSample->SetUINT32(MFSampleExtension_CleanPoint, ready.picture.keyframe ? 1 : 0);
  if (SUCCEEDED(hr)) {
    hr = ready.ltr_info
             ? output.pSample->SetUINT32(MFSampleExtension_LongTermReferenceFrameInfo, *ready.ltr_info)
             : output.pSample->DeleteItem(MFSampleExtension_LongTermReferenceFrameInfo);
  }
  if (FAILED(hr)) return hr;
  // The output is removed only after every attribute succeeded, so a failure leaves it for the
  // next call.
  outputs_.pop_front();
  return S_OK;
}

void HardwareEncoder::Raise(MediaEventType type, HRESULT status) {
  events_->QueueEventParamVar(type, GUID_NULL, status, nullptr);
}

// Long-term reference controls exist only for H.264; for HEVC and AV1 these GUIDs go to the common
// property table.
bool HardwareEncoder::IsLongTermProperty(const GUID& api) const {
  return codec_ == HardwareCodec::kH264 &&
         (api == CODECAPI_AVEncVideoLTRBufferControl || api == CODECAPI_AVEncVideoMarkLTRFrame ||
          api == CODECAPI_AVEncVideoUseLTRFrame);
}

// Buffer control takes the slot count in the low 16 bits and 0 or 1 above them. Mark and use are
// refused until a count above zero is set. Mark takes a slot index below the count, and use takes
// a nonzero slot bitmap: with 2 slots, values 1 to 3 are accepted and 4 is not.
HRESULT HardwareEncoder::SetLongTermProperty(const GUID& api, const VARIANT& value) {
  if (value.vt != VT_UI4) return E_INVALIDARG;
  const UINT32 number = value.ulVal;
  if (api == CODECAPI_AVEncVideoLTRBufferControl) {
    const UINT32 frames = number & 0xFFFF;
    if (frames > kMaxLongTermFrames || (number >> 16) > 1) return E_INVALIDARG;
    ltr_frames_ = frames;
    return S_OK;
  }
  if (ltr_frames_ == 0) return MF_E_INVALIDREQUEST;
  if (api == CODECAPI_AVEncVideoMarkLTRFrame) {
    if (number >= ltr_frames_) return E_INVALIDARG;
    mark_slot_ = number;
    return S_OK;
  }
  const UINT32 slots = number & 0xFFFF;
  if (slots == 0 || slots >= (1u << ltr_frames_)) return E_INVALIDARG;
  use_slots_ = slots;
  return S_OK;
}

HRESULT HardwareEncoder::IsSupported(const GUID* Api) {
  if (const HRESULT scripted = Enter("ICodecAPI::IsSupported"); scripted != S_OK) return scripted;
  if (Api == nullptr) return E_POINTER;
  return IsEncoderProperty(*Api) || IsLongTermProperty(*Api) ? S_OK : E_NOTIMPL;
}

HRESULT HardwareEncoder::IsModifiable(const GUID* Api) {
  if (const HRESULT scripted = Enter("ICodecAPI::IsModifiable"); scripted != S_OK) return scripted;
  if (Api == nullptr) return E_POINTER;
  return IsEncoderProperty(*Api) || IsLongTermProperty(*Api) ? S_OK : E_NOTIMPL;
}

HRESULT HardwareEncoder::GetValue(const GUID* Api, VARIANT* Value) {
  if (const HRESULT scripted = Enter("ICodecAPI::GetValue"); scripted != S_OK) return scripted;
  if (Api == nullptr || Value == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (IsLongTermProperty(*Api)) {
    *Value = VARIANT{};
    Value->vt = VT_UI4;
    // Mark and use are actions: they read as not pending.
    Value->ulVal = *Api == CODECAPI_AVEncVideoLTRBufferControl && ltr_frames_ > 0 ? 0x10000 | ltr_frames_ : 0;
    return S_OK;
  }
  return GetEncoderProperty(*Api, properties_, Value);
}

HRESULT HardwareEncoder::SetValue(const GUID* Api, VARIANT* Value) {
  if (const HRESULT scripted = Enter("ICodecAPI::SetValue"); scripted != S_OK) return scripted;
  if (Api == nullptr || Value == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (IsLongTermProperty(*Api)) {
    if (const HRESULT hr = SetLongTermProperty(*Api, *Value); FAILED(hr)) return hr;
    // Only successful settings are recorded, in order, for Record.
    values_.push_back(Recorded(*Api, *Value));
    return S_OK;
  }
  PropertyEffect effect = PropertyEffect::kNone;
  if (const HRESULT hr = SetEncoderProperty(*Api, *Value, &properties_, &effect); FAILED(hr)) return hr;
  values_.push_back(Recorded(*Api, *Value));
  switch (effect) {
    case PropertyEffect::kBitrate:
    case PropertyEffect::kRestart:
      // Bitrate and restart effects both pass the current bitrate and QP to SetRate, and the
      // engine decides whether to reopen. An intra period change reaches only an engine started
      // later, through Settings.
      if (engine_) engine_->SetRate(Settings().bitrate, Qp());
      break;
    case PropertyEffect::kForceKeyFrame:
      force_keyframe_ = true;
      break;
    case PropertyEffect::kIntraPeriod:
    case PropertyEffect::kNone:
      break;
  }
  return S_OK;
}

HRESULT HardwareEncoder::GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) {
  if (const HRESULT scripted = Enter("IMFMediaEventGenerator::GetEvent"); scripted != S_OK) return scripted;
  return events_->GetEvent(dwFlags, ppEvent);
}

HRESULT HardwareEncoder::BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) {
  if (const HRESULT scripted = Enter("IMFMediaEventGenerator::BeginGetEvent"); scripted != S_OK)
    return scripted;
  return events_->BeginGetEvent(pCallback, punkState);
}

HRESULT HardwareEncoder::EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) {
  if (const HRESULT scripted = Enter("IMFMediaEventGenerator::EndGetEvent"); scripted != S_OK)
    return scripted;
  return events_->EndGetEvent(pResult, ppEvent);
}

HRESULT HardwareEncoder::QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                    const PROPVARIANT* pvValue) {
  if (const HRESULT scripted = Enter("IMFMediaEventGenerator::QueueEvent"); scripted != S_OK) return scripted;
  return events_->QueueEventParamVar(met, guidExtendedType, hrStatus, pvValue);
}

HardwareEncoderRecord HardwareEncoder::Record() {
  HardwareEncoderRecord record{.given = Given()};
  UINT32 unlocked = 0;
  // The unlock attribute is read outside mutex_; the device manager and the recorded values are
  // read under it.
  record.unlocked = SUCCEEDED(attributes_->GetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, &unlocked)) && unlocked != 0;
  std::lock_guard lock(mutex_);
  record.device_manager = device_manager_ != nullptr;
  record.values = values_;
  return record;
}

std::optional<HardwareEncoderRecord> LatestHardwareEncoder() {
  std::lock_guard latest(g_latest_mutex);
  if (g_latest == nullptr) return std::nullopt;
  return g_latest->Record();
}

void HardwareEncoder::HoldOutput(bool hold) {
  {
    std::lock_guard lock(mutex_);
    hold_output_ = hold;
  }
  // The notify lets a worker held back with ready jobs resume as soon as the hold is released.
  job_arrived_.notify_one();
}

void HardwareEncoder::FailNextPicture() {
  std::lock_guard lock(mutex_);
  fail_next_picture_ = true;
}

void HardwareEncoder::SignalStreamChange() {
  std::lock_guard lock(mutex_);
  stream_change_ = StreamChange::kSignalled;
}

void SetHardwareEncodersProvideSamples(bool provide) {
  g_provide_samples = provide;
}

void SetHardwareEncoderInputDepth(std::size_t depth) {
  // A depth of 0 is stored as 1, so at least one input is always requested.
  g_input_depth = depth == 0 ? 1 : depth;
}

// Goes through QueueEvent and so through the same Enter check as a caller's event. Returns false
// when no encoder is alive or queuing fails.
bool QueueHardwareEncoderEvent(MediaEventType type, HRESULT status) {
  std::lock_guard latest(g_latest_mutex);
  if (g_latest == nullptr) return false;
  return SUCCEEDED(g_latest->QueueEvent(type, GUID_NULL, status, nullptr));
}

bool HoldHardwareEncoderOutput(bool hold) {
  // Holding the registry lock keeps the encoder from being destroyed while it is reached.
  std::lock_guard latest(g_latest_mutex);
  if (g_latest == nullptr) return false;
  g_latest->HoldOutput(hold);
  return true;
}

bool FailNextHardwareEncoderPicture() {
  std::lock_guard latest(g_latest_mutex);
  if (g_latest == nullptr) return false;
  g_latest->FailNextPicture();
  return true;
}

namespace detail {

// Counts across the whole process; nothing in this file resets it.
std::int64_t HardwareEncodersReleasedWithoutShutdown() {
  return g_released_without_shutdown.load();
}

}  // namespace detail

}  // namespace winsim
