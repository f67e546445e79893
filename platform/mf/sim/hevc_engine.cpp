// The HEVC hardware encoder's engine: x265 (Main and Main10), single-threaded with zero-latency tuning, so
// that every picture gives its access unit at once. x265 cannot change its rate control while running, so
// a new rate opens a new encoder, whose first picture is an IDR picture.

#include <x265.h>

#include <algorithm>
#include <string>

#include "video_engine.h"

namespace winsim {
namespace {

// Without a GOP, IDR pictures come only when asked for.
constexpr int kNoKeyFrameInterval = 1 << 30;

class HevcEngine final : public VideoEngine {
 public:
  explicit HevcEngine(const EngineSettings& settings)
      : settings_(settings), api_(x265_api_get(settings.ten_bit ? 10 : 8)) {}
  ~HevcEngine() override { Close(); }

  bool Open() {
    if (api_ == nullptr) return false;
    x265_param* param = api_->param_alloc();
    if (param == nullptr) return false;
    bool ok = api_->param_default_preset(param, "ultrafast", "zerolatency") == 0;
    param->logLevel = X265_LOG_NONE;
    param->sourceWidth = static_cast<int>(settings_.width);
    param->sourceHeight = static_cast<int>(settings_.height);
    param->fpsNum = settings_.rate_numerator;
    param->fpsDenom = settings_.rate_denominator;
    param->internalCsp = X265_CSP_I420;
    param->internalBitDepth = settings_.ten_bit ? 10 : 8;
    param->sourceBitDepth = param->internalBitDepth;
    param->bRepeatHeaders = 1;
    param->bAnnexB = 1;
    param->bframes = 0;
    param->keyframeMax = settings_.gop != 0 ? static_cast<int>(settings_.gop) : kNoKeyFrameInterval;
    param->bOpenGOP = 0;
    param->frameNumThreads = 1;
    ok = ok && api_->param_parse(param, "pools", "none") == 0;
    ok = ok && api_->param_parse(param, "wpp", "0") == 0;
    if (settings_.qp) {
      param->rc.rateControlMode = X265_RC_CQP;
      param->rc.qp = static_cast<int>(*settings_.qp);
    } else {
      const int kbps = static_cast<int>(std::max<UINT32>(1, settings_.bitrate / 1000));
      param->rc.rateControlMode = X265_RC_ABR;
      param->rc.bitrate = kbps;
      param->rc.vbvMaxBitrate = kbps;
      param->rc.vbvBufferSize = kbps;
    }
    ok = ok && api_->param_apply_profile(param, settings_.ten_bit ? "main10" : "main") == 0;
    x265_encoder* encoder = ok ? api_->encoder_open(param) : nullptr;
    if (encoder == nullptr) {
      api_->param_free(param);
      return false;
    }
    Close();
    param_ = param;
    encoder_ = encoder;
    return true;
  }

  std::vector<BYTE> SequenceHeader() override {
    x265_nal* nals = nullptr;
    uint32_t count = 0;
    std::vector<BYTE> header;
    if (api_->encoder_headers(encoder_, &nals, &count) >= 0) Append(nals, count, &header);
    return header;
  }

  bool Encode(const std::vector<BYTE>& picture, bool keyframe, EnginePicture* out) override {
    if (reopen_) {
      if (!Open()) return false;
      reopen_ = false;
      keyframe = true;
    }
    if (settings_.ten_bit) {
      SplitP010(picture, settings_.width, settings_.height, &planes_);
    } else {
      SplitNv12(picture, settings_.width, settings_.height, &planes_);
    }
    const int sample_bytes = settings_.ten_bit ? 2 : 1;
    x265_picture input;
    api_->picture_init(param_, &input);
    input.planes[0] = planes_.y.data();
    input.planes[1] = planes_.u.data();
    input.planes[2] = planes_.v.data();
    input.stride[0] = static_cast<int>(settings_.width) * sample_bytes;
    input.stride[1] = input.stride[2] = static_cast<int>(settings_.width / 2) * sample_bytes;
    input.bitDepth = settings_.ten_bit ? 10 : 8;
    input.colorSpace = X265_CSP_I420;
    input.pts = next_pts_++;
    input.sliceType = keyframe ? X265_TYPE_IDR : X265_TYPE_AUTO;
    x265_picture output;
    api_->picture_init(param_, &output);
    x265_nal* nals = nullptr;
    uint32_t count = 0;
    if (api_->encoder_encode(encoder_, &nals, &count, &input, &output) < 0) return false;
    out->bytes.clear();
    Append(nals, count, &out->bytes);
    out->keyframe = IS_X265_TYPE_I(output.sliceType);
    return true;
  }

  void SetRate(UINT32 bitrate, std::optional<UINT32> qp) override {
    settings_.bitrate = bitrate;
    settings_.qp = qp;
    reopen_ = true;
  }

 private:
  static void Append(const x265_nal* nals, uint32_t count, std::vector<BYTE>* bytes) {
    for (uint32_t i = 0; i < count; ++i)
      bytes->insert(bytes->end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
  }

  void Close() {
    if (encoder_ != nullptr) api_->encoder_close(encoder_);
    if (param_ != nullptr) api_->param_free(param_);
    encoder_ = nullptr;
    param_ = nullptr;
  }

  EngineSettings settings_;
  const x265_api* api_;
  x265_param* param_ = nullptr;
  x265_encoder* encoder_ = nullptr;
  bool reopen_ = false;
  int64_t next_pts_ = 0;
  PlanarPicture planes_;
};

}  // namespace

std::unique_ptr<VideoEngine> CreateHevcEngine(const EngineSettings& settings) {
  auto engine = std::make_unique<HevcEngine>(settings);
  if (!engine->Open()) return nullptr;
  return engine;
}

}  // namespace winsim
