#include "windows_d3d11va_decoder/software_h264_decoder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "common/system_error.h"

namespace quorv::decode {

using Microsoft::WRL::ComPtr;

namespace {

// Media Foundation is started once per process and never shut down: the camera's workers come and go, and
// a shutdown would pull the platform from under a worker that is still decoding.
HRESULT start_media_foundation() {
  static std::once_flag once;
  static HRESULT outcome = S_OK;
  std::call_once(once, [] { outcome = MFStartup(MF_VERSION, MFSTARTUP_FULL); });
  return outcome;
}

std::expected<ComPtr<IMFTransform>, Error> activate_decoder() {
  const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_H264};
  const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_NV12};
  IMFActivate** activates = nullptr;
  UINT32 count = 0;
  if (const HRESULT hr =
          MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_SORTANDFILTER, &input,
                    &output, &activates, &count);
      FAILED(hr))
    return std::unexpected(hresult_error(hr));

  ComPtr<IMFTransform> transform;
  for (UINT32 i = 0; i < count && transform == nullptr; ++i) {
    if (FAILED(activates[i]->ActivateObject(IID_PPV_ARGS(transform.ReleaseAndGetAddressOf()))))
      transform.Reset();
  }
  for (UINT32 i = 0; i < count; ++i) activates[i]->Release();
  CoTaskMemFree(activates);

  if (count == 0) return std::unexpected(Error("no synchronous software H.264 decoder MFT found"));
  if (transform == nullptr) return std::unexpected(Error("failed to activate software H.264 decoder MFT"));
  return transform;
}

std::expected<ComPtr<IMFMediaType>, Error> video_type(const GUID& subtype, UINT32 width, UINT32 height,
                                                      UINT32 num, UINT32 den) {
  ComPtr<IMFMediaType> type;
  if (auto created = check_hr(MFCreateMediaType(type.GetAddressOf()), "MFCreateMediaType"); !created)
    return std::unexpected(std::move(created.error()));
  // Each step runs only when the one before succeeded.
  const std::function<HRESULT()> steps[] = {
      [&] { return type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video); },
      [&] { return type->SetGUID(MF_MT_SUBTYPE, subtype); },
      [&] { return MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height); },
      [&] { return MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, num, den); },
      [&] { return type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive); },
      [&] { return MFSetAttributeRatio(type.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1); },
  };
  for (const auto& step : steps) {
    if (auto set = check_hr(step(), "IMFMediaType::Set"); !set)
      return std::unexpected(std::move(set.error()));
  }
  return type;
}

// The input sample: the access unit's bytes in one memory buffer, stamped with its own time.
std::expected<ComPtr<IMFSample>, Error> input_sample(std::span<const std::uint8_t> access_unit,
                                                     std::uint64_t pts_us, LONGLONG frame_duration) {
  if (access_unit.size() > std::numeric_limits<DWORD>::max())
    return std::unexpected(Error("H.264 access unit too large"));
  const auto length = static_cast<DWORD>(access_unit.size());
  ComPtr<IMFMediaBuffer> buffer;
  if (auto created = check_hr(MFCreateMemoryBuffer(length, buffer.GetAddressOf()), "MFCreateMemoryBuffer");
      !created)
    return std::unexpected(std::move(created.error()));
  BYTE* bytes = nullptr;
  if (auto locked = check_hr(buffer->Lock(&bytes, nullptr, nullptr), "IMFMediaBuffer::Lock"); !locked)
    return std::unexpected(std::move(locked.error()));
  if (length != 0) std::memcpy(bytes, access_unit.data(), length);
  buffer->Unlock();
  ComPtr<IMFSample> sample;
  const std::pair<std::function<HRESULT()>, const char*> steps[] = {
      {[&] { return buffer->SetCurrentLength(length); }, "IMFMediaBuffer::SetCurrentLength"},
      {[&] { return MFCreateSample(sample.GetAddressOf()); }, "MFCreateSample"},
      {[&] { return sample->AddBuffer(buffer.Get()); }, "IMFSample::AddBuffer"},
      {[&] { return sample->SetSampleTime(microseconds_to_100ns(pts_us)); }, "IMFSample::SetSampleTime"},
      {[&] { return sample->SetSampleDuration(std::max<LONGLONG>(frame_duration, 1)); },
       "IMFSample::SetSampleDuration"},
  };
  for (const auto& [step, call] : steps) {
    if (auto done = check_hr(step(), call); !done) return std::unexpected(std::move(done.error()));
  }
  return sample;
}

}  // namespace

DWORD minimum_nv12_size(std::uint32_t width, std::uint32_t height) {
  constexpr std::uint64_t kMax = 0xFFFFFFFFu;
  const std::uint64_t pixels = std::min<std::uint64_t>(std::uint64_t{width} * height, kMax);
  return static_cast<DWORD>(std::min<std::uint64_t>(pixels * 3, kMax) / 2);
}

std::expected<std::unique_ptr<SoftwareH264Decoder>, Error> SoftwareH264Decoder::create(
    std::uint32_t width, std::uint32_t height, std::uint32_t frame_rate_num, std::uint32_t frame_rate_den) {
  if (const HRESULT hr = start_media_foundation(); FAILED(hr))
    return std::unexpected(hresult_error(hr).context("MFStartup failed"));
  auto transform = activate_decoder();
  if (!transform) return std::unexpected(std::move(transform.error()));

  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  frame_rate_num = std::max<std::uint32_t>(frame_rate_num, 1);
  frame_rate_den = std::max<std::uint32_t>(frame_rate_den, 1);
  auto input_type = video_type(MFVideoFormat_H264, width, height, frame_rate_num, frame_rate_den);
  if (!input_type) return std::unexpected(std::move(input_type.error()));
  auto output_type = video_type(MFVideoFormat_NV12, width, height, frame_rate_num, frame_rate_den);
  if (!output_type) return std::unexpected(std::move(output_type.error()));
  if (auto set = check_hr((*output_type)->SetUINT32(MF_MT_DEFAULT_STRIDE, width), "IMFMediaType::SetUINT32");
      !set)
    return std::unexpected(std::move(set.error()));

  // Without low latency a decoder may hold pictures back for reordering; a camera wants each one now.
  ComPtr<IMFAttributes> attributes;
  if (SUCCEEDED((*transform)->GetAttributes(attributes.GetAddressOf())) && attributes != nullptr)
    attributes->SetUINT32(MF_LOW_LATENCY, 1);

  IMFTransform* const decoder_transform = transform->Get();
  const std::pair<std::function<HRESULT()>, const char*> steps[] = {
      {[&] { return decoder_transform->SetInputType(0, input_type->Get(), 0); },
       "IMFTransform::SetInputType"},
      {[&] { return decoder_transform->SetOutputType(0, output_type->Get(), 0); },
       "IMFTransform::SetOutputType"},
      {[&] { return decoder_transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0); },
       "IMFTransform::ProcessMessage(flush)"},
      {[&] { return decoder_transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0); },
       "IMFTransform::ProcessMessage(begin streaming)"},
      {[&] { return decoder_transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0); },
       "IMFTransform::ProcessMessage(start of stream)"},
  };
  for (const auto& [step, call] : steps) {
    if (auto done = check_hr(step(), call); !done) return std::unexpected(std::move(done.error()));
  }

  std::unique_ptr<SoftwareH264Decoder> decoder(new SoftwareH264Decoder(
      std::move(*transform), std::move(*output_type), 10'000'000LL * frame_rate_den / frame_rate_num));
  // A failure here ends the half-built decoder through its destructor.
  if (auto info = decoder->read_output_stream_info(); !info) return std::unexpected(std::move(info.error()));
  return decoder;
}

SoftwareH264Decoder::SoftwareH264Decoder(ComPtr<IMFTransform> transform, ComPtr<IMFMediaType> output_type,
                                         LONGLONG frame_duration)
    : transform_(std::move(transform)),
      output_type_(std::move(output_type)),
      frame_duration_(frame_duration),
      output_type_in_force_(output_type_) {}

SoftwareH264Decoder::~SoftwareH264Decoder() {
  transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
  transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
}

std::expected<void, Error> SoftwareH264Decoder::read_output_stream_info() {
  MFT_OUTPUT_STREAM_INFO info{};
  if (auto read = check_hr(transform_->GetOutputStreamInfo(0, &info), "IMFTransform::GetOutputStreamInfo");
      !read)
    return read;
  provides_samples_ =
      (info.dwFlags & (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES)) != 0;
  // The picture the output type in force describes, which the transform chose or agreed to, rather than
  // the size the stream header claims: after a stream change that is the stream's real size.
  UINT32 width = 0;
  UINT32 height = 0;
  if (auto read = check_hr(MFGetAttributeSize(output_type_in_force_.Get(), MF_MT_FRAME_SIZE, &width, &height),
                           "MFGetAttributeSize(MF_MT_FRAME_SIZE)");
      !read)
    return read;
  output_buffer_size_ = std::max(info.cbSize, minimum_nv12_size(width, height));
  return {};
}

std::expected<void, Error> SoftwareH264Decoder::decode(std::span<const std::uint8_t> access_unit,
                                                       std::uint64_t pts_us, DeliveryContext& context) {
  auto sample = input_sample(access_unit, pts_us, frame_duration_);
  if (!sample) return std::unexpected(std::move(sample.error()));

  HRESULT hr = transform_->ProcessInput(0, sample->Get(), 0);
  if (hr == MF_E_NOTACCEPTING) {
    // Pictures still waiting to come out make room for the access unit.
    if (auto drained = drain(pts_us, context); !drained) return drained;
    hr = transform_->ProcessInput(0, sample->Get(), 0);
    if (FAILED(hr))
      return std::unexpected(hresult_error(hr).context("software H.264 decoder remained busy after drain"));
  } else if (FAILED(hr)) {
    return std::unexpected(hresult_error(hr).context("software H.264 decoder ProcessInput failed"));
  }
  return drain(pts_us, context);
}

std::expected<void, Error> SoftwareH264Decoder::renegotiate_output_type() {
  for (DWORD index = 0;; ++index) {
    ComPtr<IMFMediaType> offered;
    const HRESULT hr = transform_->GetOutputAvailableType(0, index, offered.GetAddressOf());
    if (hr == MF_E_NO_MORE_TYPES) break;
    if (auto got = check_hr(hr, "IMFTransform::GetOutputAvailableType"); !got) return got;
    GUID subtype{};
    if (SUCCEEDED(offered->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_NV12) {
      if (auto set = check_hr(transform_->SetOutputType(0, offered.Get(), 0), "IMFTransform::SetOutputType");
          !set)
        return set;
      output_type_in_force_ = std::move(offered);
      return read_output_stream_info();
    }
  }
  if (auto set = check_hr(transform_->SetOutputType(0, output_type_.Get(), 0), "IMFTransform::SetOutputType");
      !set)
    return set;
  output_type_in_force_ = output_type_;
  return read_output_stream_info();
}

std::expected<ComPtr<IMFSample>, Error> SoftwareH264Decoder::output_sample() {
  // A sample the transform did not fill last time (it wanted more input) serves again while it is big
  // enough: most calls end that way, and a picture-sized buffer is not worth making twice per unit.
  if (spare_ != nullptr && spare_size_ == output_buffer_size_) return std::exchange(spare_, nullptr);
  spare_.Reset();
  ComPtr<IMFMediaBuffer> buffer;
  if (auto created =
          check_hr(MFCreateMemoryBuffer(output_buffer_size_, buffer.GetAddressOf()), "MFCreateMemoryBuffer");
      !created)
    return std::unexpected(std::move(created.error()));
  ComPtr<IMFSample> sample;
  if (auto created = check_hr(MFCreateSample(sample.GetAddressOf()), "MFCreateSample"); !created)
    return std::unexpected(std::move(created.error()));
  if (auto added = check_hr(sample->AddBuffer(buffer.Get()), "IMFSample::AddBuffer"); !added)
    return std::unexpected(std::move(added.error()));
  return sample;
}

std::expected<void, Error> SoftwareH264Decoder::drain(std::uint64_t pts_us, DeliveryContext& context) {
  for (;;) {
    ComPtr<IMFSample> provided;
    if (!provides_samples_) {
      auto sample = output_sample();
      if (!sample) return std::unexpected(std::move(sample.error()));
      provided = std::move(*sample);
    }

    MFT_OUTPUT_DATA_BUFFER output{};
    output.dwStreamID = 0;
    output.pSample = provided.Get();
    DWORD status = 0;
    const HRESULT hr = transform_->ProcessOutput(0, 1, &output, &status);
    // What the transform handed back is ours from here on, whatever the outcome.
    ComPtr<IMFSample> produced;
    if (output.pSample != nullptr && output.pSample != provided.Get()) {
      *produced.ReleaseAndGetAddressOf() = output.pSample;
    } else {
      produced = provided;
    }
    if (output.pEvents != nullptr) output.pEvents->Release();

    if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
      if (auto renegotiated = renegotiate_output_type(); !renegotiated) return renegotiated;
      continue;
    }
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
      if (provided != nullptr) {
        spare_ = std::move(provided);
        spare_size_ = output_buffer_size_;
      }
      return {};
    }
    if (FAILED(hr))
      return std::unexpected(hresult_error(hr).context("software H.264 decoder ProcessOutput failed"));
    if (produced == nullptr) return std::unexpected(Error("software H.264 decoder returned no sample"));

    LONGLONG time = 0;
    if (FAILED(produced->GetSampleTime(&time))) time = microseconds_to_100ns(pts_us);
    const std::uint64_t us = static_cast<std::uint64_t>(std::max<LONGLONG>(time, 0)) / 10;
    if (auto delivered = context.sink.deliver(produced.Get(), context.sample_time(us), frame_duration_);
        !delivered)
      return delivered;
  }
}

}  // namespace quorv::decode
