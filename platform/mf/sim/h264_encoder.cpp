/*
 * Implements a synchronous software H.264 transform. Setting the output type first opens an
 * OpenH264 session, whose parameter sets then travel with that type. An input type is accepted
 * only if it matches the output's size and rate. ConsumeInput encodes each sample at once and
 * queues the access unit in held_, and ProduceOutput copies the front of that queue into the
 * caller's sample. OutputReady holds kLookahead pictures back unless low-latency mode is on or a
 * drain is running. ICodecAPI changes to properties_ either adjust the live session, mark it for a
 * restart before the next input, or force the next picture to be a key frame.
 */
#include "h264_encoder.h"

#include <algorithm>
#include <mutex>

namespace winsim {
namespace {

// winsim::LatestSoftwareH264Encoder reaches the encoder a test's backend made through this; an encoder
// leaves it as it goes.
std::mutex g_latest_mutex;
// Only the most recently constructed encoder is held, and the destructor clears it only while it
// still points at itself, so an older encoder going away leaves a newer one registered.
H264Encoder* g_latest = nullptr;

// The input formats, in the order GetInputAvailableType offers them; IYUV and I420 are the same layout.
constexpr const GUID* kInputFormats[] = {&MFVideoFormat_NV12, &MFVideoFormat_IYUV, &MFVideoFormat_I420};
// QP of quality mode when no CODECAPI_AVEncVideoEncodeQP was set.
constexpr int kDefaultQualityQp = 26;

// GUIDs are compared by value against kInputFormats, so SetInputFormat refuses any other subtype
// with MF_E_INVALIDMEDIATYPE.
bool IsInputFormat(const GUID& subtype) {
  return std::any_of(std::begin(kInputFormats), std::end(kInputFormats),
                     [&](const GUID* format) { return *format == subtype; });
}

// An absent profile never reaches this check: SetOutputFormat checks the profile only when the
// type carries one, and StartSession then opens the session as Baseline.
bool IsProfile(UINT32 profile) {
  return profile == eAVEncH264VProfile_Base || profile == eAVEncH264VProfile_Main ||
         profile == eAVEncH264VProfile_High;
}

// Bytes of one packed 8-bit 4:2:0 picture: a full luma plane plus two quarter-size chroma planes,
// so 640x480 gives 307200 + 153600 = 460800.
DWORD PictureBytes(const VideoFormat& format) {
  return format.width * format.height * 3 / 2;
}

}  // namespace

H264Encoder::H264Encoder() {
  std::lock_guard latest(g_latest_mutex);
  g_latest = this;
}

H264Encoder::~H264Encoder() {
  std::lock_guard latest(g_latest_mutex);
  if (g_latest == this) g_latest = nullptr;
}

// The global lock is held through the Given call, so the destructor cannot unregister the encoder
// while it is being read; nullopt means no encoder is alive.
std::optional<EncoderGiven> LatestSoftwareH264Encoder() {
  std::lock_guard latest(g_latest_mutex);
  if (g_latest == nullptr) return std::nullopt;
  return g_latest->Given();
}

// While draining, any held picture is ready. Otherwise output appears only once more than
// kLookahead pictures are held (three with kLookahead 2), or as soon as one is held in low-latency
// mode.
bool H264Encoder::OutputReady() const {
  if (draining_) return !held_.empty();
  return held_.size() > (properties_.low_latency ? 0 : kLookahead);
}

// Reads output_ and properties_, so the output type must already be set. A zero mean_bitrate
// property falls back to the type's average bitrate, so 0 and 4000000 give 4000000. On failure the
// old session, its sequence header and restart_session_ are left untouched.
HRESULT H264Encoder::StartSession() {
  H264SessionSettings settings;
  settings.width = static_cast<int>(output_->width);
  settings.height = static_cast<int>(output_->height);
  settings.frame_rate =
      static_cast<float>(output_->rate_numerator) / static_cast<float>(output_->rate_denominator);
  settings.profile = static_cast<int>(output_->profile.value_or(eAVEncH264VProfile_Base));
  settings.bitrate =
      static_cast<int>(properties_.mean_bitrate != 0 ? properties_.mean_bitrate : output_->average_bitrate);
  if (properties_.rate_control == eAVEncCommonRateControlMode_Quality) {
    // Quality rate control takes the low 16 bits of the QP property, so 0x001C001A gives 26. Other
    // modes leave fixed_qp at its default and run by bitrate.
    settings.fixed_qp = properties_.qp_set ? static_cast<int>(properties_.qp & 0xFFFF) : kDefaultQualityQp;
  }
  settings.intra_period = properties_.gop_size;
  auto session = OpenH264Session::Create(settings);
  if (!session) return MF_E_INVALIDMEDIATYPE;
  sequence_header_ = session->ParameterSets();
  session_ = std::move(session);
  restart_session_ = false;
  return S_OK;
}

void H264Encoder::DescribeInput(MFT_INPUT_STREAM_INFO* info) const {
  info->dwFlags = MFT_INPUT_STREAM_WHOLE_SAMPLES | MFT_INPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                  MFT_INPUT_STREAM_FIXED_SAMPLE_SIZE;
  if (input_) info->cbSize = PictureBytes(*input_);
}

void H264Encoder::DescribeOutput(MFT_OUTPUT_STREAM_INFO* info) const {
  info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER;
  // An access unit is far below the raw picture; the rest is room for the parameter sets.
  constexpr DWORD kParameterSetRoom = 4096;
  // For 1280x720 this is 1382400 + 4096 = 1386496 bytes.
  if (output_) info->cbSize = PictureBytes(*output_) + kParameterSetRoom;
}

HRESULT H264Encoder::OfferType(bool output, DWORD index, IMFMediaType** type) {
  if (output) {
    if (index > 0) return MF_E_NO_MORE_TYPES;
    // Once set, the output type is the one to offer again (after a stream change, too).
    if (output_) return MakeVideoType(*output_, sequence_header_, type);
    // Before any output type is set, the offer is built from a format that gives only the H.264
    // subtype.
    return MakeVideoType(VideoFormat{.subtype = MFVideoFormat_H264}, {}, type);
  }
  // Input offers are derived from the output's size and rate, so none can be offered before the
  // output type exists.
  if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  // Indexes 0 to 2 map to NV12, IYUV and I420; index 3 and above end the enumeration.
  if (index >= std::size(kInputFormats)) return MF_E_NO_MORE_TYPES;
  VideoFormat offer{.subtype = *kInputFormats[index],
                    .width = output_->width,
                    .height = output_->height,
                    .rate_numerator = output_->rate_numerator,
                    .rate_denominator = output_->rate_denominator,
                    .interlace = MFVideoInterlace_Progressive};
  return MakeVideoType(offer, {}, type);
}

HRESULT H264Encoder::SetType(bool output, IMFMediaType* type, bool test_only) {
  return output ? SetOutputFormat(type, test_only) : SetInputFormat(type, test_only);
}

HRESULT H264Encoder::SetOutputFormat(IMFMediaType* type, bool test_only) {
  if (type == nullptr) {
    // The input type depends on the output type: both go.
    if (!test_only) {
      output_.reset();
      input_.reset();
      session_.reset();
      sequence_header_.clear();
    }
    return S_OK;
  }
  VideoFormat format;
  if (const HRESULT hr = ReadVideoFormat(type, &format); FAILED(hr)) return hr;
  // Odd dimensions are refused because the chroma planes are half size in both directions. Also
  // refused are a missing frame rate, a zero average bitrate, interlaced content, and any profile
  // other than Baseline, Main or High.
  if (format.subtype != MFVideoFormat_H264 || format.width % 2 != 0 || format.height % 2 != 0 ||
      !format.has_frame_rate() || format.average_bitrate == 0 ||
      format.interlace != MFVideoInterlace_Progressive || (format.profile && !IsProfile(*format.profile))) {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (test_only) return S_OK;
  const std::optional<VideoFormat> previous = output_;
  // output_ is assigned before StartSession because StartSession reads it. If the session cannot
  // open, the previous type is restored, and the previous session was never replaced.
  output_ = format;
  if (const HRESULT hr = StartSession(); FAILED(hr)) {
    output_ = previous;
    return hr;
  }
  // An input type that no longer matches the new size or rate is dropped, so the caller must set
  // input again; a matching one is kept.
  if (input_ && (!input_->same_picture(format) || !input_->same_rate(format))) input_.reset();
  // Setting the output type is what answers a signalled stream change and lets input flow again.
  stream_change_ = StreamChange::kNone;
  return S_OK;
}

HRESULT H264Encoder::SetInputFormat(IMFMediaType* type, bool test_only) {
  // Input depends on the output type, so even clearing input needs the output type first.
  if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  if (type == nullptr) {
    if (!test_only) input_.reset();
    return S_OK;
  }
  VideoFormat format;
  if (const HRESULT hr = ReadVideoFormat(type, &format); FAILED(hr)) return hr;
  // Planes are read without padding: a stride, when given, is the width.
  if (!IsInputFormat(format.subtype) || !format.same_picture(*output_) || !format.same_rate(*output_) ||
      (format.interlace != MFVideoInterlace_Unknown && format.interlace != MFVideoInterlace_Progressive) ||
      (format.default_stride && *format.default_stride != static_cast<INT32>(format.width))) {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (!test_only) input_ = format;
  return S_OK;
}

HRESULT H264Encoder::HandleMessage(MFT_MESSAGE_TYPE message) {
  switch (message) {
    case MFT_MESSAGE_COMMAND_FLUSH:
      // Flush drops encoded pictures not yet handed out; the OpenH264 session is not reopened.
      held_.clear();
      draining_ = false;
      return S_OK;
    case MFT_MESSAGE_COMMAND_DRAIN:
      if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
      // A drain only sets a flag: OutputReady then releases every held picture, and ProduceOutput
      // clears the flag once the queue is empty.
      draining_ = true;
      return S_OK;
    case MFT_MESSAGE_SET_D3D_MANAGER:
      // A software encoder: no Direct3D device.
      return E_NOTIMPL;
    case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
    case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
      if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
      return S_OK;
    default:
      // End of streaming and of stream, and the rest, need nothing of a synchronous software encoder.
      return S_OK;
  }
}

HRESULT H264Encoder::Encode(const BYTE* data, DWORD length, HeldPicture* held) {
  // The sample must hold exactly one packed picture: a shorter one gives MF_E_BUFFERTOOSMALL and a
  // longer one gives E_INVALIDARG.
  const DWORD expected = PictureBytes(*input_);
  if (length < expected) return MF_E_BUFFERTOOSMALL;
  if (length > expected) return E_INVALIDARG;
  const UINT32 width = input_->width;
  const UINT32 height = input_->height;
  const std::size_t luma = std::size_t{width} * height;
  const std::size_t chroma = luma / 4;
  // Planar IYUV/I420 layout is Y, then U, then V; for a 4x2 picture the planes start at offsets 0,
  // 8 and 10.
  const BYTE* planes[3] = {data, data + luma, data + luma + chroma};
  // NV12 stores a single chroma plane of interleaved U,V pairs. It is split into the member
  // buffers so OpenH264 receives three planes, and the buffers are reused from picture to picture.
  if (input_->subtype == MFVideoFormat_NV12) {
    u_plane_.resize(chroma);
    v_plane_.resize(chroma);
    const BYTE* interleaved = data + luma;
    for (std::size_t i = 0; i < chroma; ++i) {
      u_plane_[i] = interleaved[2 * i];
      v_plane_[i] = interleaved[2 * i + 1];
    }
    planes[1] = u_plane_.data();
    planes[2] = v_plane_.data();
  }
  // The strides are unpadded, which SetInputFormat guarantees by refusing any default stride other
  // than the width.
  const int strides[3] = {static_cast<int>(width), static_cast<int>(width / 2), static_cast<int>(width / 2)};
  if (!session_->Encode(planes, strides, force_key_frame_, &held->picture)) return E_FAIL;
  // The key-frame request is cleared only after a successful encode, so after a failed picture the
  // next picture still gets it.
  force_key_frame_ = false;
  return S_OK;
}

HRESULT H264Encoder::ConsumeInput(IMFSample* sample) {
  // A property change that needs a new session takes effect before the next picture. If the
  // restart fails, restart_session_ stays set and the next input tries again.
  if (restart_session_) {
    if (const HRESULT hr = StartSession(); FAILED(hr)) return hr;
  }
  HeldPicture held{.picture = {}, .timing = ReadTiming(sample)};
  const HRESULT hr =
      ReadSampleBytes(sample, [&](const BYTE* data, DWORD length) { return Encode(data, length, &held); });
  if (FAILED(hr)) return hr;
  // A picture OpenH264 skipped has no access unit to hand out.
  if (!held.picture.bytes.empty()) held_.push_back(std::move(held));
  return S_OK;
}

HRESULT H264Encoder::ProduceOutput(MFT_OUTPUT_DATA_BUFFER& output) {
  // A signalled stream change is reported exactly once and takes priority over any held output.
  if (stream_change_ == StreamChange::kSignalled) {
    stream_change_ = StreamChange::kAwaitingOutputType;
    output.dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
    return MF_E_TRANSFORM_STREAM_CHANGE;
  }
  if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
  if (!OutputReady()) {
    // Answering this ends a drain.
    draining_ = false;
    return MF_E_TRANSFORM_NEED_MORE_INPUT;
  }
  // The encoder does not provide samples: the caller's sample is required.
  if (output.pSample == nullptr) return E_INVALIDARG;
  // The front picture is removed only after both its bytes and its clean-point flag are on the
  // sample, so a failed delivery leaves it queued for the next call.
  const HeldPicture& held = held_.front();
  HRESULT hr = DeliverBytes(output.pSample, held.picture.bytes, held.timing);
  // Set either way: the caller may hand the same sample in again.
  if (SUCCEEDED(hr)) hr = output.pSample->SetUINT32(MFSampleExtension_CleanPoint, held.picture.idr ? 1 : 0);
  if (FAILED(hr)) return hr;
  held_.pop_front();
  // MFT_OUTPUT_DATA_BUFFER_INCOMPLETE tells the caller to call again at once, for example during a
  // drain with two pictures still held.
  if (OutputReady()) output.dwStatus = MFT_OUTPUT_DATA_BUFFER_INCOMPLETE;
  return S_OK;
}

HRESULT H264Encoder::IsSupported(const GUID* Api) {
  // Any result other than S_OK from Enter is returned as it stands, before the GUID pointer is
  // checked.
  if (const HRESULT scripted = Enter("ICodecAPI::IsSupported"); scripted != S_OK) return scripted;
  if (Api == nullptr) return E_POINTER;
  return IsEncoderProperty(*Api) ? S_OK : E_NOTIMPL;
}

HRESULT H264Encoder::IsModifiable(const GUID* Api) {
  if (const HRESULT scripted = Enter("ICodecAPI::IsModifiable"); scripted != S_OK) return scripted;
  if (Api == nullptr) return E_POINTER;
  return IsEncoderProperty(*Api) ? S_OK : E_NOTIMPL;
}

HRESULT H264Encoder::GetValue(const GUID* Api, VARIANT* Value) {
  if (const HRESULT scripted = Enter("ICodecAPI::GetValue"); scripted != S_OK) return scripted;
  if (Api == nullptr || Value == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  return GetEncoderProperty(*Api, properties_, Value);
}

HRESULT H264Encoder::SetValue(const GUID* Api, VARIANT* Value) {
  if (const HRESULT scripted = Enter("ICodecAPI::SetValue"); scripted != S_OK) return scripted;
  if (Api == nullptr || Value == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  PropertyEffect effect = PropertyEffect::kNone;
  if (const HRESULT hr = SetEncoderProperty(*Api, *Value, &properties_, &effect); FAILED(hr)) return hr;
  // The effect tells how far a change reaches. Bitrate and GOP size go straight to a running
  // session. A restart is scheduled only when a session exists, since a later StartSession reads
  // properties_ anyway. A key-frame request applies to the next encoded picture.
  switch (effect) {
    case PropertyEffect::kBitrate:
      if (session_) session_->SetBitrate(static_cast<int>(properties_.mean_bitrate));
      break;
    case PropertyEffect::kIntraPeriod:
      if (session_) session_->SetIntraPeriod(properties_.gop_size);
      break;
    case PropertyEffect::kRestart:
      restart_session_ = session_ != nullptr;
      break;
    case PropertyEffect::kForceKeyFrame:
      force_key_frame_ = true;
      break;
    case PropertyEffect::kNone:
      break;
  }
  return S_OK;
}

void H264Encoder::SignalStreamChange() {
  std::lock_guard lock(mutex_);
  // This only records the signal; ProduceOutput reports it on its next call and then waits for a
  // new output type.
  stream_change_ = StreamChange::kSignalled;
}

}  // namespace winsim
