#include "backend/mft_hardware.h"

#include <string>
#include <utility>

#include "backend/mft_codec_values.h"
#include "backend/mft_samples.h"
#include "common/logging.h"
#include "common/system_error.h"

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

spdlog::logger& log() {
  return logging::logger("quorv_encode::backend::mft_hardware");
}

// Media Foundation's version for Windows 7 and later.
constexpr ULONG kMediaFoundationVersion = 0x20070;
// MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER.
constexpr UINT32 kEnumFlags = MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER;
// What CODECAPI_AVEncVideoUseLTRFrame carries above the slot bitmap: prediction from those slots only.
constexpr std::uint32_t kUseLtrConstraint = 0x10000;
constexpr DXGI_FORMAT kBgra = DXGI_FORMAT_B8G8R8A8_UNORM;
constexpr DXGI_FORMAT kBgraSrgb = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;

std::string hr_text(HRESULT hr) {
  return hresult_error(hr).text();
}

EncoderError::Failed failed(std::string_view step, HRESULT hr) {
  return EncoderError::Failed{std::string(step) + " failed: " + hr_text(hr)};
}

std::expected<void, EncoderError> check_step(HRESULT hr, std::string_view step) {
  if (FAILED(hr)) return std::unexpected(failed(step, hr));
  return {};
}

std::expected<void, EncoderError> check_config(const EncoderConfig& config) {
  const auto unsupported = [](CapabilityText capability) {
    return std::unexpected(EncoderError::Unsupported{EncoderBackend::HardwareMft, capability});
  };
  if (config.hdr && config.codec == VideoCodec::H264) return unsupported("H.264 HDR input");
  if (config.yuv444) return unsupported("4:4:4 input");
  if (config.width == 0 || config.height == 0 || config.width % 2 != 0 || config.height % 2 != 0) {
    return unsupported("odd or zero frame dimensions");
  }
  return {};
}

EncoderError::BackendUnavailable unavailable(std::string reason) {
  return EncoderError::BackendUnavailable{EncoderBackend::HardwareMft, std::move(reason)};
}

// The activation objects MFTEnumEx hands out, released with the array that holds them.
class Activates {
 public:
  Activates() = default;
  Activates(const Activates&) = delete;
  Activates& operator=(const Activates&) = delete;
  ~Activates() {
    for (UINT32 i = 0; i < count_; ++i) items_[i]->Release();
    CoTaskMemFree(items_);
  }
  IMFActivate*** array() { return &items_; }
  UINT32* count() { return &count_; }
  UINT32 size() const { return count_; }
  IMFActivate* operator[](UINT32 index) const { return items_[index]; }

 private:
  IMFActivate** items_ = nullptr;
  UINT32 count_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<VideoEncoder>, EncoderError> HardwareMftEncoder::create(
    const EncoderConfig& config, ID3D11Device* device) {
  if (auto checked = check_config(config); !checked) return std::unexpected(checked.error());
  // A half-made encoder still undoes what it did, through its destructor.
  std::unique_ptr<HardwareMftEncoder> encoder(new HardwareMftEncoder(config));
  if (auto initialized = encoder->initialize(device); !initialized)
    return std::unexpected(initialized.error());
  const std::string rate =
      config.qp ? "QP=" + std::to_string(*config.qp) : std::to_string(config.bitrate) + " bps";
  log().info("Windows hardware MFT initialized: {} {}x{} {}/{} fps {} LTR={}", to_string(config.codec),
             config.width, config.height, config.frame_rate_num, config.frame_rate_den, rate,
             encoder->mft_.ltr_enabled);
  return encoder;
}

HardwareMftEncoder::HardwareMftEncoder(const EncoderConfig& config) : config_(config) {}

HardwareMftEncoder::~HardwareMftEncoder() {
  mft::shut_down(mft_);
  mft_.output_sample.Reset();
  mft_.input_sample.Reset();
  mft_.nv12.reset();
  mft_.p010.reset();
  mft_.events.Reset();
  mft_.codec.Reset();
  mft_.transform.Reset();
  mft_.device_manager.Reset();
  if (media_foundation_started_) MFShutdown();
  if (com_initialized_) CoUninitialize();
}

std::expected<void, EncoderError> HardwareMftEncoder::initialize(ID3D11Device* device) {
  if (const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED); FAILED(hr))
    return std::unexpected(unavailable(hr_text(hr)));
  com_initialized_ = true;
  if (const HRESULT hr = MFStartup(kMediaFoundationVersion, MFSTARTUP_FULL); FAILED(hr))
    return std::unexpected(unavailable(hr_text(hr)));
  media_foundation_started_ = true;

  const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, mft::hardware_subtype(config_.codec)};
  Activates activates;
  if (const HRESULT hr = MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, kEnumFlags, nullptr, &output,
                                   activates.array(), activates.count());
      FAILED(hr)) {
    return std::unexpected(unavailable(hr_text(hr)));
  }
  std::string reasons;
  for (UINT32 i = 0; i < activates.size(); ++i) {
    auto made = mft::set_up_hardware_transform(activates[i], device, config_);
    if (made) {
      mft_ = std::move(*made);
      return {};
    }
    log().debug("hardware {} encoder MFT {} refused: {}", to_string(config_.codec), i, made.error());
    reasons += (reasons.empty() ? "" : "; ") + made.error();
  }
  if (activates.size() == 0)
    reasons = "no hardware " + std::string(to_string(config_.codec)) + " encoder MFT was registered";
  return std::unexpected(unavailable(std::move(reasons)));
}

std::expected<std::vector<EncodedFrame>, EncoderError> HardwareMftEncoder::encode(const EncodeInput& input) {
  Frames frames;
  Step outcome = encode_into(input, frames);
  return deliver(std::move(frames), std::move(outcome));
}

std::expected<std::vector<EncodedFrame>, EncoderError> HardwareMftEncoder::wait_for_submitted_output() {
  Frames frames;
  Step outcome = wait_into(frames);
  return deliver(std::move(frames), std::move(outcome));
}

std::expected<std::vector<EncodedFrame>, EncoderError> HardwareMftEncoder::flush() {
  Frames frames;
  Step outcome = flush_into(frames);
  return deliver(std::move(frames), std::move(outcome));
}

std::expected<std::vector<EncodedFrame>, EncoderError> HardwareMftEncoder::deliver(Frames frames,
                                                                                   Step outcome) {
  if (outcome) return frames;
  if (frames.empty()) return std::unexpected(std::move(outcome.error()));
  // The encode loop only logs an error; frames it never saw would be lost to the host for good.
  log().warn("hardware MFT failed after {} frame(s) were collected, which go out: {}", frames.size(),
             outcome.error().text());
  return frames;
}

HardwareMftEncoder::Step HardwareMftEncoder::encode_into(const EncodeInput& input, Frames& frames) {
  if (auto restarted = restart_if_needed(); !restarted) return restarted;
  // A transform announces what it finished while it waits for the next input, so its outputs are taken
  // here as they come; one holding several inputs asks for the next before its first output.
  if (auto waited = wait_for_input(frames); !waited) return waited;
  if (auto submitted = submit(input); !submitted) return submitted;
  return collect_ready(frames);
}

HardwareMftEncoder::Step HardwareMftEncoder::wait_into(Frames& frames) {
  if (auto restarted = restart_if_needed(); !restarted) return restarted;
  if (auto ready = collect_ready(frames); !ready) return ready;
  // Waiting for an output makes sense only while the transform asks for nothing: one that wants another
  // input first would never announce it.
  while (frames.empty() && !pending_.empty() && input_requests_ == 0) {
    auto event = read_event(true);
    if (!event) return std::unexpected(event.error());
    if (auto handled = handle_event(**event, frames); !handled) return handled;
  }
  return {};
}

HardwareMftEncoder::Step HardwareMftEncoder::flush_into(Frames& frames) {
  if (auto restarted = restart_if_needed(); !restarted) return restarted;
  if (pending_.empty()) return {};
  // A transform that holds several inputs gives them up only when told that no more will come.
  if (const HRESULT hr = mft_.transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0); FAILED(hr))
    return std::unexpected(abandon_in_flight(failed("hardware MFT drain", hr)));
  // A drain cut short leaves the transform draining, deaf to input: it is flushed and started again.
  for (;;) {
    auto event = read_event(true);
    if (!event) return std::unexpected(abandon_in_flight(event.error()));
    if (**event == METransformDrainComplete) break;
    if (auto handled = handle_event(**event, frames); !handled)
      return std::unexpected(abandon_in_flight(handled.error()));
  }
  // After a drain the transform asks for input again only once its stream starts again.
  input_requests_ = 0;
  if (!pending_.empty()) {
    log().warn("hardware MFT drained without the output of {} frame(s); the next frame is a keyframe",
               pending_.size());
    pending_.clear();
    static_cast<void>(request_keyframe());
  }
  if (const HRESULT hr = mft_.transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0); FAILED(hr)) {
    restart_needed_ = true;
    return std::unexpected(failed("restart hardware MFT stream", hr));
  }
  return {};
}

std::expected<std::optional<MediaEventType>, EncoderError> HardwareMftEncoder::read_event(bool wait) {
  ComPtr<IMFMediaEvent> event;
  const HRESULT hr = mft_.events->GetEvent(wait ? 0 : MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf());
  if (hr == MF_E_NO_EVENTS_AVAILABLE) return std::nullopt;
  // Nothing was taken from the queue: the next read finds the same event.
  if (FAILED(hr)) return std::unexpected(failed("hardware MFT GetEvent", hr));
  HRESULT status = S_OK;
  if (const HRESULT got = event->GetStatus(&status); FAILED(got)) status = got;
  if (FAILED(status)) return std::unexpected(abandon_in_flight(failed("hardware MFT event", status)));
  MediaEventType type = MEUnknown;
  if (const HRESULT got = event->GetType(&type); FAILED(got))
    return std::unexpected(abandon_in_flight(failed("hardware MFT event type", got)));
  return type;
}

HardwareMftEncoder::Step HardwareMftEncoder::handle_event(MediaEventType type, Frames& frames) {
  switch (type) {
    case METransformNeedInput:
      ++input_requests_;
      return {};
    case METransformHaveOutput:
      return take_output(frames);
    case MEError:
      return std::unexpected(abandon_in_flight(EncoderError::Failed{"hardware MFT reported an error"}));
    default:
      return {};
  }
}

HardwareMftEncoder::Step HardwareMftEncoder::wait_for_input(Frames& frames) {
  while (input_requests_ == 0) {
    auto event = read_event(true);
    if (!event) return std::unexpected(event.error());
    if (auto handled = handle_event(**event, frames); !handled) return handled;
  }
  return {};
}

HardwareMftEncoder::Step HardwareMftEncoder::collect_ready(Frames& frames) {
  for (;;) {
    auto event = read_event(false);
    if (!event) return std::unexpected(event.error());
    if (!*event) return {};
    if (auto handled = handle_event(**event, frames); !handled) return handled;
  }
}

HardwareMftEncoder::Step HardwareMftEncoder::take_output(Frames& frames) {
  auto sample = process_output();
  if (!sample) return std::unexpected(sample.error());
  if (!*sample) return {};
  if (pending_.empty())
    return std::unexpected(
        abandon_in_flight(EncoderError::Failed{"hardware MFT returned output without input"}));
  const Pending pending = pending_.front();
  pending_.pop_front();
  auto frame = frame_from(sample->Get(), pending);
  if (!frame) {
    // The transform gave the output up; only this frame is lost.
    static_cast<void>(request_keyframe());
    return std::unexpected(frame.error());
  }
  frames.push_back(std::move(*frame));
  return {};
}

std::expected<ComPtr<IMFSample>, EncoderError> HardwareMftEncoder::process_output() {
  // A format change is answered once: the output waits for the type to be set again.
  for (int attempt = 0;; ++attempt) {
    if (mft_.output_sample) {
      ComPtr<IMFMediaBuffer> buffer;
      if (const HRESULT hr = mft_.output_sample->GetBufferByIndex(0, buffer.GetAddressOf()); FAILED(hr))
        return std::unexpected(abandon_in_flight(failed("get hardware MFT output buffer", hr)));
      if (const HRESULT hr = buffer->SetCurrentLength(0); FAILED(hr))
        return std::unexpected(abandon_in_flight(failed("reset hardware MFT output buffer", hr)));
    }
    MFT_OUTPUT_DATA_BUFFER output{};
    output.dwStreamID = 0;
    output.pSample = mft_.output_sample.Get();
    DWORD status = 0;
    const HRESULT hr = mft_.transform->ProcessOutput(0, 1, &output, &status);
    if (output.pEvents != nullptr) output.pEvents->Release();
    // A sample the transform brought is ours to release.
    ComPtr<IMFSample> sample;
    if (output.pSample != nullptr && output.pSample != mft_.output_sample.Get())
      *sample.ReleaseAndGetAddressOf() = output.pSample;
    else
      sample = output.pSample;
    if (hr == MF_E_TRANSFORM_STREAM_CHANGE && attempt == 0) {
      ComPtr<IMFMediaType> type;
      HRESULT set = mft_.transform->GetOutputAvailableType(0, 0, type.GetAddressOf());
      if (SUCCEEDED(set)) set = mft_.transform->SetOutputType(0, type.Get(), 0);
      if (FAILED(set))
        return std::unexpected(
            abandon_in_flight(failed("set hardware MFT output type after a format change", set)));
      // The sequence headers may have changed with the format.
      codec_config_sent_ = false;
      continue;
    }
    // An announcement the transform no longer stands by, such as one it queued before a flush.
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return ComPtr<IMFSample>{};
    if (FAILED(hr)) return std::unexpected(abandon_in_flight(failed("hardware MFT ProcessOutput", hr)));
    if (!sample)
      return std::unexpected(abandon_in_flight(EncoderError::Failed{"hardware MFT returned no sample"}));
    return sample;
  }
}

std::expected<void, EncoderError> HardwareMftEncoder::submit(const EncodeInput& input) {
  const auto format = static_cast<DXGI_FORMAT>(input.format);
  if (mft_.p010) {
    if (auto converted = mft_.p010->convert(input.texture.Get(), format); !converted)
      return std::unexpected(
          EncoderError::Failed{"convert hardware MFT input failed: " + converted.error().chain()});
  } else {
    if (format != kBgra && format != kBgraSrgb)
      return std::unexpected(EncoderError::Unsupported{EncoderBackend::HardwareMft, "D3D11 texture format"});
    if (auto converted = mft_.nv12->convert(input.texture.Get()); !converted)
      return std::unexpected(
          EncoderError::Failed{"convert hardware MFT input failed: " + converted.error().chain()});
  }
  IMFSample* sample = mft_.input_sample.Get();
  if (auto set = check_step(sample->SetSampleTime(input.timestamp_100ns), "set hardware MFT input time");
      !set)
    return set;
  if (auto set =
          check_step(sample->SetSampleDuration(input.duration_100ns), "set hardware MFT input duration");
      !set) {
    return set;
  }
  if (auto set = check_step(sample->SetUINT32(MFSampleExtension_Discontinuity, input_count_ == 0 ? 1 : 0),
                            "set hardware MFT discontinuity");
      !set) {
    return set;
  }
  if (force_keyframe_ || input_count_ == 0) {
    if (auto forced = check_step(mft::set_uint32(mft_.codec.Get(), CODECAPI_AVEncVideoForceKeyFrame, 1),
                                 "force hardware MFT keyframe");
        !forced) {
      return forced;
    }
  }
  if (ltr_action_.kind == LtrActionKind::Mark) {
    if (auto marked =
            check_step(mft::set_uint32(mft_.codec.Get(), CODECAPI_AVEncVideoMarkLTRFrame, ltr_action_.slot),
                       "mark hardware MFT LTR frame");
        !marked) {
      return marked;
    }
  } else if (ltr_action_.kind == LtrActionKind::Use) {
    const std::uint32_t value = kUseLtrConstraint | (1u << ltr_action_.slot);
    if (auto used = check_step(mft::set_uint32(mft_.codec.Get(), CODECAPI_AVEncVideoUseLTRFrame, value),
                               "use hardware MFT LTR frame");
        !used) {
      return used;
    }
  }
  if (auto processed = check_step(mft_.transform->ProcessInput(0, sample, 0), "hardware MFT ProcessInput");
      !processed) {
    return processed;
  }
  pending_.push_back(Pending{.recovery = ltr_action_.kind == LtrActionKind::Use,
                             .frame_index = input_count_,
                             .timestamp_100ns = input.timestamp_100ns,
                             .duration_100ns = input.duration_100ns,
                             .wall_clock_us = input.wall_clock_us});
  ltr_action_ = LtrAction{};
  --input_requests_;
  force_keyframe_ = false;
  ++input_count_;
  return {};
}

EncoderError HardwareMftEncoder::abandon_in_flight(EncoderError error) {
  if (!pending_.empty()) {
    log().warn("hardware MFT gave up {} frame(s) in flight, the next frame is a keyframe: {}",
               pending_.size(), error.text());
    pending_.clear();
    static_cast<void>(request_keyframe());
  }
  input_requests_ = 0;
  restart_needed_ = true;
  // A restart that fails now is tried again by the next call; the error that led here says more.
  static_cast<void>(restart_stream());
  return error;
}

HardwareMftEncoder::Step HardwareMftEncoder::restart_stream() {
  if (const HRESULT hr = mft_.transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0); FAILED(hr))
    return std::unexpected(failed("flush hardware MFT", hr));
  // What the transform queued before the flush speaks of outputs and requests it has dropped. It queues
  // nothing more until its stream starts again, so the queue empties.
  for (;;) {
    ComPtr<IMFMediaEvent> stale;
    if (FAILED(mft_.events->GetEvent(MF_EVENT_FLAG_NO_WAIT, stale.GetAddressOf()))) break;
  }
  input_requests_ = 0;
  if (const HRESULT hr = mft_.transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0); FAILED(hr))
    return std::unexpected(failed("restart hardware MFT stream", hr));
  restart_needed_ = false;
  return {};
}

HardwareMftEncoder::Step HardwareMftEncoder::restart_if_needed() {
  if (!restart_needed_) return {};
  return restart_stream();
}

std::expected<EncodedFrame, EncoderError> HardwareMftEncoder::frame_from(IMFSample* sample,
                                                                         const Pending& pending) {
  auto data = mft::sample_bytes(sample);
  if (!data) {
    return std::unexpected(EncoderError::Failed{"read hardware MFT output failed: " + data.error().chain()});
  }
  EncodedFrame frame = mft::frame_of_sample(sample, std::move(*data));
  frame.frame_index = pending.frame_index;
  frame.wall_clock_us = pending.wall_clock_us;
  UINT32 info = 0;
  const bool has_info = SUCCEEDED(sample->GetUINT32(MFSampleExtension_LongTermReferenceFrameInfo, &info));
  if (has_info && (info & 0xFFFF) <= 1) {
    frame.long_term_reference = true;
    note_long_term_reference(info, pending);
  }
  frame.recovery = pending.recovery && has_info && info > 0xFFFF;
  if (!codec_config_sent_) {
    codec_config_sent_ = true;
    ComPtr<IMFMediaType> type;
    if (SUCCEEDED(mft_.transform->GetOutputCurrentType(0, type.GetAddressOf())))
      frame.codec_config = mft::sequence_header(type.Get());
  }
  return frame;
}

void HardwareMftEncoder::note_long_term_reference(UINT32 info, const Pending& pending) {
  const std::uint32_t slot = info & 0xFFFF;
  ltr_slots_[slot] = LtrSlot{.valid = true, .frame_index = pending.frame_index};
  next_ltr_slot_ = 1 - slot;
}

std::expected<void, EncoderError> HardwareMftEncoder::request_keyframe() {
  ltr_action_ = LtrAction{};
  force_keyframe_ = true;
  ltr_slots_ = {};
  next_ltr_slot_ = 0;
  return {};
}

std::expected<void, EncoderError> HardwareMftEncoder::set_rate_control(RateControl rate_control) {
  if (const HRESULT hr = mft::set_rate_value(mft_.codec.Get(), rate_control); FAILED(hr))
    return std::unexpected(failed("set hardware MFT rate control", hr));
  return {};
}

std::expected<void, EncoderError> HardwareMftEncoder::invalidate_references(
    const ReferenceInvalidation& invalidation) {
  if (invalidation.anchor_valid) {
    for (std::uint32_t slot = 0; slot < ltr_slots_.size(); ++slot) {
      if (ltr_slots_[slot].valid && ltr_slots_[slot].frame_index == invalidation.anchor_frame) {
        ltr_action_ = LtrAction{.kind = LtrActionKind::Use, .slot = slot};
        return {};
      }
    }
  }
  return request_keyframe();
}

void HardwareMftEncoder::refresh_long_term_reference() {
  if (mft_.ltr_enabled) ltr_action_ = LtrAction{.kind = LtrActionKind::Mark, .slot = next_ltr_slot_};
}

EncoderCapabilities HardwareMftEncoder::capabilities() const {
  return EncoderCapabilities{.reference_invalidation = mft_.ltr_enabled,
                             .long_term_references = mft_.ltr_enabled,
                             .hardware_encoder = true,
                             .keyframe_requests = true,
                             .reserved = false,
                             .rate_control_changes = true};
}

}  // namespace quorv::encode
