// The AV1 hardware encoder's engine: libaom in real-time mode, single-threaded and without lag, so that
// every picture gives its temporal unit at once. Its rate control follows a new bit rate while running.

#include <aom/aom_encoder.h>
#include <aom/aomcx.h>

#include <algorithm>

#include "video_engine.h"

namespace winsim {
namespace {

// libaom's fastest real-time speed.
constexpr int kRealTimeSpeed = 10;
// The rate control's buffer, in milliseconds of the target rate.
constexpr unsigned kBufferMs = 1000;
constexpr unsigned kBufferInitialMs = 500;
constexpr unsigned kBufferOptimalMs = 600;
// Without a GOP, key frames come only when asked for.
constexpr unsigned kNoKeyFrameInterval = 1u << 30;

unsigned QuantizerOf(UINT32 qp) {
  // AV1's quantizer scale runs to 63 where H.264's runs to 51.
  return std::min<unsigned>(63, qp * 63 / 51);
}

class Av1Engine final : public VideoEngine {
 public:
  explicit Av1Engine(const EngineSettings& settings) : settings_(settings) {}
  ~Av1Engine() override {
    if (open_) aom_codec_destroy(&codec_);
  }

  bool Open() {
    aom_codec_iface_t* iface = aom_codec_av1_cx();
    if (aom_codec_enc_config_default(iface, &config_, AOM_USAGE_REALTIME) != AOM_CODEC_OK) return false;
    config_.g_w = settings_.width;
    config_.g_h = settings_.height;
    config_.g_timebase.num = static_cast<int>(settings_.rate_denominator);
    config_.g_timebase.den = static_cast<int>(settings_.rate_numerator);
    config_.g_threads = 1;
    config_.g_lag_in_frames = 0;
    config_.g_profile = 0;
    config_.g_bit_depth = settings_.ten_bit ? AOM_BITS_10 : AOM_BITS_8;
    config_.g_input_bit_depth = settings_.ten_bit ? 10 : 8;
    config_.kf_mode = AOM_KF_AUTO;
    config_.kf_min_dist = 0;
    config_.kf_max_dist = settings_.gop != 0 ? settings_.gop : kNoKeyFrameInterval;
    ApplyRate();
    const aom_codec_flags_t flags = settings_.ten_bit ? AOM_CODEC_USE_HIGHBITDEPTH : 0;
    if (aom_codec_enc_init(&codec_, iface, &config_, flags) != AOM_CODEC_OK) return false;
    open_ = true;
    aom_codec_control(&codec_, AOME_SET_CPUUSED, kRealTimeSpeed);
    return true;
  }

  std::vector<BYTE> SequenceHeader() override {
    std::vector<BYTE> header;
    if (aom_fixed_buf_t* global = aom_codec_get_global_headers(&codec_); global != nullptr) {
      const auto* bytes = static_cast<const BYTE*>(global->buf);
      header.assign(bytes, bytes + global->sz);
      free(global->buf);
      free(global);
    }
    return header;
  }

  bool Encode(const std::vector<BYTE>& picture, bool keyframe, EnginePicture* out) override {
    aom_image_t image;
    if (settings_.ten_bit) {
      SplitP010(picture, settings_.width, settings_.height, &planes_);
    } else {
      SplitNv12(picture, settings_.width, settings_.height, &planes_);
    }
    // One buffer, planes one after the other, as aom_img_wrap lays them out.
    joined_.clear();
    joined_.insert(joined_.end(), planes_.y.begin(), planes_.y.end());
    joined_.insert(joined_.end(), planes_.u.begin(), planes_.u.end());
    joined_.insert(joined_.end(), planes_.v.begin(), planes_.v.end());
    const aom_img_fmt_t format = settings_.ten_bit ? AOM_IMG_FMT_I42016 : AOM_IMG_FMT_I420;
    if (aom_img_wrap(&image, format, settings_.width, settings_.height, 1, joined_.data()) == nullptr)
      return false;
    if (settings_.ten_bit) image.bit_depth = 10;
    const aom_enc_frame_flags_t flags = keyframe ? AOM_EFLAG_FORCE_KF : 0;
    if (aom_codec_encode(&codec_, &image, next_pts_++, 1, flags) != AOM_CODEC_OK) return false;
    out->bytes.clear();
    out->keyframe = false;
    aom_codec_iter_t iter = nullptr;
    while (const aom_codec_cx_pkt_t* packet = aom_codec_get_cx_data(&codec_, &iter)) {
      if (packet->kind != AOM_CODEC_CX_FRAME_PKT) continue;
      const auto* bytes = static_cast<const BYTE*>(packet->data.frame.buf);
      out->bytes.insert(out->bytes.end(), bytes, bytes + packet->data.frame.sz);
      out->keyframe = out->keyframe || (packet->data.frame.flags & AOM_FRAME_IS_KEY) != 0;
    }
    return true;
  }

  void SetRate(UINT32 bitrate, std::optional<UINT32> qp) override {
    settings_.bitrate = bitrate;
    settings_.qp = qp;
    ApplyRate();
    aom_codec_enc_config_set(&codec_, &config_);
  }

 private:
  void ApplyRate() {
    if (settings_.qp) {
      config_.rc_end_usage = AOM_Q;
      config_.rc_min_quantizer = config_.rc_max_quantizer = QuantizerOf(*settings_.qp);
    } else {
      config_.rc_end_usage = AOM_CBR;
      config_.rc_target_bitrate = std::max<UINT32>(1, settings_.bitrate / 1000);
      // A low-latency encoder's buffer of about a second, as the HEVC engine's VBV: libaom's default of six
      // seconds lets a stream go on spending the old rate's credit for a dozen frames after a cut.
      config_.rc_buf_sz = kBufferMs;
      config_.rc_buf_initial_sz = kBufferInitialMs;
      config_.rc_buf_optimal_sz = kBufferOptimalMs;
      config_.rc_min_quantizer = 0;
      config_.rc_max_quantizer = 63;
    }
  }

  EngineSettings settings_;
  aom_codec_enc_cfg_t config_{};
  aom_codec_ctx_t codec_{};
  bool open_ = false;
  aom_codec_pts_t next_pts_ = 0;
  PlanarPicture planes_;
  std::vector<BYTE> joined_;
};

}  // namespace

std::unique_ptr<VideoEngine> CreateAv1Engine(const EngineSettings& settings) {
  auto engine = std::make_unique<Av1Engine>(settings);
  if (!engine->Open()) return nullptr;
  return engine;
}

}  // namespace winsim
