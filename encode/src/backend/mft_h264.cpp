#include "backend/mft_h264.h"

#include <algorithm>
#include <string>
#include <utility>

#include "backend/mft_codec_values.h"
#include "backend/mft_media_types.h"
#include "backend/mft_samples.h"
#include "common/logging.h"
#include "common/system_error.h"

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

spdlog::logger& log() {
  return logging::logger("quorv_encode::backend::mft_h264");
}

constexpr std::string_view kEncodeFailed = "MFT H.264 encode failed";
constexpr std::string_view kDrainFailed = "MFT H.264 drain failed";

// Media Foundation's version for Windows 7 and later.
constexpr ULONG kMediaFoundationVersion = 0x20070;

EncoderError::Failed failed(std::string_view step, const Error& error) {
  return EncoderError::Failed{std::string(step) + ": " + error.chain()};
}

std::expected<void, EncoderError> check_config(const EncoderConfig& config) {
  const auto unsupported = [](CapabilityText capability) {
    return std::unexpected(EncoderError::Unsupported{EncoderBackend::Software, capability});
  };
  if (config.codec != VideoCodec::H264) return unsupported("only H.264 is available");
  if (config.hdr) return unsupported("HDR input");
  if (config.yuv444) return unsupported("4:4:4 input");
  if (config.width == 0 || config.height == 0 || config.width % 2 != 0 || config.height % 2 != 0) {
    return unsupported("odd or zero frame dimensions");
  }
  return {};
}

std::expected<void, Error> message(IMFTransform* transform, MFT_MESSAGE_TYPE type, std::string_view call) {
  return check_hr(transform->ProcessMessage(type, 0), call);
}

// The two messages that open a transform's stream, named after `who` when one fails.
std::expected<void, Error> begin_stream(IMFTransform* transform, std::string_view who) {
  const std::string prefix(who);
  if (auto begun =
          message(transform, MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, prefix + " ProcessMessage(BEGIN_STREAMING)");
      !begun) {
    return begun;
  }
  return message(transform, MFT_MESSAGE_NOTIFY_START_OF_STREAM, prefix + " ProcessMessage(START_OF_STREAM)");
}

// The mask form of an alignment in bytes that MFCreateAlignedMemoryBuffer takes.
DWORD alignment_mask(DWORD alignment) {
  return alignment > 1 ? alignment - 1 : 0;
}

}  // namespace

std::expected<std::unique_ptr<VideoEncoder>, EncoderError> SoftwareH264Encoder::create(
    const EncoderConfig& config, ID3D11Device* device) {
  if (auto checked = check_config(config); !checked) return std::unexpected(checked.error());
  // A half-made encoder still undoes what it did, through its destructor.
  std::unique_ptr<SoftwareH264Encoder> encoder(new SoftwareH264Encoder(config));
  if (auto initialized = encoder->initialize(device); !initialized) {
    return std::unexpected(failed("MFT H.264 initialization failed", initialized.error()));
  }
  log().info("Microsoft software H.264 MFT initialized: {}x{} {}/{} fps {} bps", config.width, config.height,
             config.frame_rate_num, config.frame_rate_den, config.bitrate);
  return encoder;
}

SoftwareH264Encoder::SoftwareH264Encoder(const EncoderConfig& config) : config_(config) {}

SoftwareH264Encoder::~SoftwareH264Encoder() {
  // The converter's stream ends with the encoder's, which begins with the first frame.
  if (converter_ && started_) converter_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
  if (encoder_) encoder_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
  output_sample_.Reset();
  nv12_pool_.clear();
  staging_sample_.Reset();
  codec_.Reset();
  encoder_.Reset();
  converter_.Reset();
  staging_.Reset();
  context_.Reset();
  if (media_foundation_started_) MFShutdown();
  if (com_initialized_) CoUninitialize();
}

std::expected<void, Error> SoftwareH264Encoder::initialize(ID3D11Device* device) {
  if (auto com = check_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED), "CoInitializeEx"); !com) return com;
  com_initialized_ = true;
  if (auto started = check_hr(MFStartup(kMediaFoundationVersion, MFSTARTUP_FULL), "MFStartup"); !started) {
    return started;
  }
  media_foundation_started_ = true;
  if (auto staging = create_staging(device); !staging) return staging;
  if (auto converter = create_converter(); !converter) return converter;
  return create_encoder();
}

std::expected<void, Error> SoftwareH264Encoder::create_staging(ID3D11Device* device) {
  device->GetImmediateContext(context_.GetAddressOf());
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = config_.width;
  desc.Height = config_.height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_STAGING;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  if (auto created = check_hr(device->CreateTexture2D(&desc, nullptr, staging_.GetAddressOf()),
                              "ID3D11Device::CreateTexture2D(staging)");
      !created) {
    return created;
  }
  ComPtr<IMFMediaBuffer> buffer;
  if (auto wrapped = check_hr(MFCreateDXGISurfaceBuffer(__uuidof(ID3D11Texture2D), staging_.Get(), 0, FALSE,
                                                        buffer.GetAddressOf()),
                              "MFCreateDXGISurfaceBuffer");
      !wrapped) {
    return wrapped;
  }
  if (auto length = check_hr(buffer->SetCurrentLength(config_.width * config_.height * 4),
                             "IMFMediaBuffer::SetCurrentLength");
      !length) {
    return length;
  }
  if (auto sample = check_hr(MFCreateSample(staging_sample_.GetAddressOf()), "MFCreateSample"); !sample) {
    return sample;
  }
  return check_hr(staging_sample_->AddBuffer(buffer.Get()), "IMFSample::AddBuffer");
}

std::expected<void, Error> SoftwareH264Encoder::create_converter() {
  if (auto created = check_hr(CoCreateInstance(CLSID_CColorConvertDMO, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_PPV_ARGS(converter_.GetAddressOf())),
                              "CoCreateInstance(colour converter)");
      !created) {
    return created;
  }
  const auto input = mft::converter_input_type(config_);
  if (!input) return std::unexpected(input.error());
  const auto output = mft::converter_output_type(config_);
  if (!output) return std::unexpected(output.error());
  if (auto set = check_hr(converter_->SetInputType(0, input->Get(), 0), "colour converter SetInputType");
      !set) {
    return set;
  }
  if (auto set = check_hr(converter_->SetOutputType(0, output->Get(), 0), "colour converter SetOutputType");
      !set) {
    return set;
  }
  return begin_stream(converter_.Get(), "colour converter");
}

std::expected<void, Error> SoftwareH264Encoder::create_encoder() {
  if (auto created = check_hr(CoCreateInstance(CLSID_MSH264EncoderMFT, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_PPV_ARGS(encoder_.GetAddressOf())),
                              "CoCreateInstance(H.264 encoder)");
      !created) {
    return created;
  }
  if (auto codec = check_hr(encoder_.As(&codec_), "QueryInterface(ICodecAPI)"); !codec) return codec;
  // The encoder works without any of these; they only tune it for streaming.
  mft::set_uint32(codec_.Get(), CODECAPI_AVEncCommonRateControlMode,
                  config_.qp ? eAVEncCommonRateControlMode_Quality : eAVEncCommonRateControlMode_CBR);
  mft::set_rate_value(codec_.Get(), config_.initial_rate_control());
  if (config_.gop_length) mft::set_uint32(codec_.Get(), CODECAPI_AVEncMPVGOPSize, *config_.gop_length);
  mft::set_uint32(codec_.Get(), CODECAPI_AVEncMPVDefaultBPictureCount, 0);
  mft::set_bool(codec_.Get(), CODECAPI_AVEncCommonRealTime, true);
  mft::set_bool(codec_.Get(), CODECAPI_AVLowLatencyMode, true);
  if (auto output = set_encoder_output_type(); !output) return output;

  const auto input = mft::encoder_input_type(encoder_.Get(), config_);
  if (!input) return std::unexpected(input.error());
  if (auto set = check_hr(encoder_->SetInputType(0, input->Get(), 0), "H.264 encoder SetInputType"); !set) {
    return set;
  }
  MFT_INPUT_STREAM_INFO input_info{};
  if (auto info = check_hr(encoder_->GetInputStreamInfo(0, &input_info), "H.264 encoder GetInputStreamInfo");
      !info) {
    return info;
  }
  nv12_alignment_mask_ = alignment_mask(input_info.cbAlignment);
  return allocate_output_sample();
}

std::expected<void, Error> SoftwareH264Encoder::set_encoder_output_type() {
  const auto output = mft::encoder_output_type(config_);
  if (!output) return std::unexpected(output.error());
  return check_hr(encoder_->SetOutputType(0, output->Get(), 0), "H.264 encoder SetOutputType");
}

std::expected<void, Error> SoftwareH264Encoder::allocate_output_sample() {
  output_sample_.Reset();
  MFT_OUTPUT_STREAM_INFO info{};
  if (auto got = check_hr(encoder_->GetOutputStreamInfo(0, &info), "H.264 encoder GetOutputStreamInfo");
      !got) {
    return got;
  }
  if ((info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) != 0) return {};
  // An access unit stays below the raw frame, which covers an encoder that names no size.
  const DWORD size = std::max<DWORD>(info.cbSize, config_.width * config_.height * 3 / 2);
  auto sample = mft::new_sample_with_buffer(size, alignment_mask(info.cbAlignment));
  if (!sample) return std::unexpected(sample.error());
  output_sample_ = std::move(*sample);
  return {};
}

std::expected<std::vector<EncodedFrame>, EncoderError> SoftwareH264Encoder::encode(const EncodeInput& input) {
  pending_.push_back(PendingFrame{.frame_index = input_count_,
                                  .timestamp_100ns = input.timestamp_100ns,
                                  .duration_100ns = input.duration_100ns,
                                  .wall_clock_us = input.wall_clock_us});
  std::vector<EncodedFrame> frames;
  bool taken = false;
  auto outcome = encode_frame(input, frames, taken);
  if (taken) {
    // Its output may still come, by a later call; the record gives it its frame index then.
    ++input_count_;
  } else if (!pending_.empty() && pending_.back().frame_index == input_count_) {
    pending_.pop_back();
  }
  return deliver(std::move(frames), std::move(outcome));
}

std::expected<std::vector<EncodedFrame>, EncoderError> SoftwareH264Encoder::deliver(
    std::vector<EncodedFrame> frames, std::expected<void, EncoderError> outcome) {
  if (outcome) return frames;
  if (frames.empty()) return std::unexpected(std::move(outcome.error()));
  // The encode loop only logs an error; frames it never saw would be lost to the host for good.
  log().warn("MFT H.264 failed after {} frame(s) were collected, which go out: {}", frames.size(),
             outcome.error().text());
  return frames;
}

std::expected<void, EncoderError> SoftwareH264Encoder::encode_frame(const EncodeInput& input,
                                                                    std::vector<EncodedFrame>& frames,
                                                                    bool& taken) {
  auto nv12 = convert(input);
  if (!nv12) return std::unexpected(failed(kEncodeFailed, nv12.error()));
  auto submitted = submit(nv12->Get(), frames, taken);
  nv12_pool_.push_back(std::move(*nv12));
  return submitted;
}

std::expected<ComPtr<IMFSample>, Error> SoftwareH264Encoder::convert(const EncodeInput& input) {
  D3D11_TEXTURE2D_DESC desc{};
  if (input.texture) input.texture->GetDesc(&desc);
  const bool bgra =
      desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM || desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
  if (!input.texture || !bgra || desc.Width != config_.width || desc.Height != config_.height) {
    return std::unexpected(hresult_error(E_INVALIDARG, "the frame is not a B8G8R8A8 texture of " +
                                                           std::to_string(config_.width) + "x" +
                                                           std::to_string(config_.height)));
  }
  context_->CopyResource(staging_.Get(), input.texture.Get());
  if (auto timed = mft::set_timing(staging_sample_.Get(), input.timestamp_100ns, input.duration_100ns);
      !timed) {
    return std::unexpected(timed.error());
  }
  if (auto in =
          check_hr(converter_->ProcessInput(0, staging_sample_.Get(), 0), "colour converter ProcessInput");
      !in) {
    return std::unexpected(in.error());
  }
  // The converter keeps a picture it took until it gives it out: one it cannot give out is flushed, or it
  // would refuse every later frame.
  const auto drop_converted = [this] { converter_->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0); };
  auto nv12 = take_nv12_sample();
  if (!nv12) {
    drop_converted();
    return nv12;
  }
  MFT_OUTPUT_DATA_BUFFER output{.dwStreamID = 0, .pSample = nv12->Get(), .dwStatus = 0, .pEvents = nullptr};
  DWORD status = 0;
  auto out = check_hr(converter_->ProcessOutput(0, 1, &output, &status), "colour converter ProcessOutput");
  if (output.pEvents != nullptr) output.pEvents->Release();
  if (!out) drop_converted();
  if (out) out = mft::set_timing(nv12->Get(), input.timestamp_100ns, input.duration_100ns);
  if (out) {
    out = check_hr((*nv12)->SetUINT32(MFSampleExtension_Discontinuity, started_ ? 0 : 1),
                   "IMFSample::SetUINT32(MFSampleExtension_Discontinuity)");
  }
  if (!out) {
    nv12_pool_.push_back(std::move(*nv12));
    return std::unexpected(out.error());
  }
  return nv12;
}

std::expected<ComPtr<IMFSample>, Error> SoftwareH264Encoder::take_nv12_sample() {
  if (nv12_pool_.empty()) {
    return mft::new_sample_with_buffer(config_.width * config_.height * 3 / 2, nv12_alignment_mask_);
  }
  ComPtr<IMFSample> sample = std::move(nv12_pool_.back());
  nv12_pool_.pop_back();
  return sample;
}

std::expected<void, Error> SoftwareH264Encoder::start_streaming() {
  if (auto begun = begin_stream(encoder_.Get(), "H.264 encoder"); !begun) return begun;
  started_ = true;
  return {};
}

std::expected<void, EncoderError> SoftwareH264Encoder::submit(IMFSample* nv12,
                                                              std::vector<EncodedFrame>& frames,
                                                              bool& taken) {
  // The first frame is a keyframe anyway; asking makes it one whatever the encoder's defaults.
  if (force_keyframe_ || !started_) mft::set_uint32(codec_.Get(), CODECAPI_AVEncVideoForceKeyFrame, 1);
  if (!started_) {
    if (auto started = start_streaming(); !started)
      return std::unexpected(failed(kEncodeFailed, started.error()));
  }
  // A full encoder makes room when one output is taken. Taking one may instead only follow a format
  // change, so a refusal with nothing to take is retried once; a second in a row would spin for ever.
  bool collected_nothing = false;
  for (;;) {
    const HRESULT hr = encoder_->ProcessInput(0, nv12, 0);
    if (hr != MF_E_NOTACCEPTING) {
      auto in = check_hr(hr, "H.264 encoder ProcessInput");
      if (!in) return std::unexpected(failed(kEncodeFailed, in.error()));
      taken = true;
      // This frame carries the keyframe that was asked for.
      force_keyframe_ = false;
      break;
    }
    auto frame = collect(kEncodeFailed);
    if (!frame) return std::unexpected(frame.error());
    if (!*frame && std::exchange(collected_nothing, true)) {
      return std::unexpected(
          failed(kEncodeFailed, hresult_error(MF_E_NOTACCEPTING, "H.264 encoder ProcessInput")));
    }
    if (*frame) {
      collected_nothing = false;
      frames.push_back(std::move(**frame));
    }
  }
  return collect_all(kEncodeFailed, frames);
}

std::expected<std::optional<EncodedFrame>, EncoderError> SoftwareH264Encoder::collect(
    std::string_view failure) {
  for (;;) {
    MFT_OUTPUT_DATA_BUFFER output{
        .dwStreamID = 0, .pSample = output_sample_.Get(), .dwStatus = 0, .pEvents = nullptr};
    if (output_sample_) mft::empty_buffers(output_sample_.Get());
    DWORD status = 0;
    const HRESULT hr = encoder_->ProcessOutput(0, 1, &output, &status);
    if (output.pEvents != nullptr) output.pEvents->Release();
    // The sample is the encoder's when it brought its own: ours to release.
    ComPtr<IMFSample> sample;
    if (output.pSample != nullptr && output.pSample != output_sample_.Get())
      *sample.ReleaseAndGetAddressOf() = output.pSample;
    else
      sample = output_sample_;
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return std::nullopt;
    if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
      auto renewed = set_encoder_output_type();
      if (renewed) renewed = allocate_output_sample();
      if (!renewed) {
        force_keyframe_ = true;
        return std::unexpected(failed(failure, renewed.error()));
      }
      continue;
    }
    // Whether the output is still inside is not known: should it never come, the host needs a keyframe.
    if (auto out = check_hr(hr, "H.264 encoder ProcessOutput"); !out) {
      force_keyframe_ = true;
      return std::unexpected(failed(failure, out.error()));
    }
    auto frame = frame_from(sample.Get(), failure);
    if (!frame) return std::unexpected(frame.error());
    return std::move(*frame);
  }
}

std::expected<void, EncoderError> SoftwareH264Encoder::collect_all(std::string_view failure,
                                                                   std::vector<EncodedFrame>& frames) {
  for (;;) {
    auto frame = collect(failure);
    if (!frame) return std::unexpected(frame.error());
    if (!*frame) return {};
    frames.push_back(std::move(**frame));
  }
}

std::expected<EncodedFrame, EncoderError> SoftwareH264Encoder::frame_from(IMFSample* sample,
                                                                          std::string_view failure) {
  if (pending_.empty()) return std::unexpected(EncoderError::Failed{"MFT returned output without input"});
  // The output is out of the encoder whether or not it can be read: its record goes with it.
  const PendingFrame pending = pending_.front();
  pending_.pop_front();
  auto data = mft::sample_bytes(sample);
  if (!data) {
    force_keyframe_ = true;
    return std::unexpected(failed(failure, data.error()));
  }
  EncodedFrame frame = mft::frame_of_sample(sample, std::move(*data));
  frame.frame_index = pending.frame_index;
  frame.wall_clock_us = pending.wall_clock_us;
  if (!codec_config_sent_) {
    ComPtr<IMFMediaType> type;
    if (SUCCEEDED(encoder_->GetOutputCurrentType(0, type.GetAddressOf()))) {
      frame.codec_config = mft::sequence_header(type.Get());
      codec_config_sent_ = frame.codec_config.has_value();
    }
  }
  return frame;
}

std::expected<void, EncoderError> SoftwareH264Encoder::request_keyframe() {
  force_keyframe_ = true;
  return {};
}

std::expected<void, EncoderError> SoftwareH264Encoder::set_rate_control(RateControl rate_control) {
  if (const HRESULT hr = mft::set_rate_value(codec_.Get(), rate_control); FAILED(hr))
    return std::unexpected(failed("set MFT H.264 rate control failed", hresult_error(hr)));
  return {};
}

std::expected<void, EncoderError> SoftwareH264Encoder::invalidate_references(const ReferenceInvalidation&) {
  // Without long-term references the only picture the host can surely decode is a keyframe.
  force_keyframe_ = true;
  return {};
}

void SoftwareH264Encoder::refresh_long_term_reference() {}

std::expected<std::vector<EncodedFrame>, EncoderError> SoftwareH264Encoder::flush() {
  std::vector<EncodedFrame> frames;
  if (auto drained =
          message(encoder_.Get(), MFT_MESSAGE_COMMAND_DRAIN, "H.264 encoder ProcessMessage(DRAIN)");
      !drained) {
    return std::unexpected(failed(kDrainFailed, drained.error()));
  }
  auto collected = collect_all(kDrainFailed, frames);
  return deliver(std::move(frames), std::move(collected));
}

EncoderCapabilities SoftwareH264Encoder::capabilities() const {
  return EncoderCapabilities{.keyframe_requests = true, .rate_control_changes = true};
}

}  // namespace quorv::encode
