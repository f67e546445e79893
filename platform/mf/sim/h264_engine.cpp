// The H.264 hardware encoder's engine: OpenH264, whose frame skipping stays off so that rate control never
// leaves an input without its access unit.

#include "openh264_session.h"
#include "video_engine.h"

namespace winsim {
namespace {

class H264Engine final : public VideoEngine {
 public:
  explicit H264Engine(const EngineSettings& settings) : settings_(settings) {}

  bool Open() {
    H264SessionSettings session;
    session.width = static_cast<int>(settings_.width);
    session.height = static_cast<int>(settings_.height);
    session.frame_rate =
        static_cast<float>(settings_.rate_numerator) / static_cast<float>(settings_.rate_denominator);
    session.profile = static_cast<int>(settings_.profile.value_or(eAVEncH264VProfile_High));
    session.bitrate = static_cast<int>(settings_.bitrate);
    session.fixed_qp = settings_.qp ? static_cast<int>(*settings_.qp) : -1;
    session.intra_period = settings_.gop;
    auto opened = OpenH264Session::Create(session);
    if (!opened) return false;
    session_ = std::move(opened);
    return true;
  }

  std::vector<BYTE> SequenceHeader() override { return session_->ParameterSets(); }

  bool Encode(const std::vector<BYTE>& picture, bool keyframe, EnginePicture* out) override {
    SplitNv12(picture, settings_.width, settings_.height, &planes_);
    const BYTE* planes[3] = {planes_.y.data(), planes_.u.data(), planes_.v.data()};
    const int half = static_cast<int>(settings_.width / 2);
    const int strides[3] = {static_cast<int>(settings_.width), half, half};
    EncodedPicture encoded;
    if (!session_->Encode(planes, strides, keyframe, &encoded)) return false;
    out->bytes = std::move(encoded.bytes);
    out->keyframe = encoded.idr;
    return true;
  }

  void SetRate(UINT32 bitrate, std::optional<UINT32> qp) override {
    // OpenH264 changes its bit rate while running; a new QP needs a new session, which starts with an IDR.
    const bool reopen = qp != settings_.qp;
    settings_.bitrate = bitrate;
    settings_.qp = qp;
    if (reopen) {
      Open();
    } else if (!qp) {
      session_->SetBitrate(static_cast<int>(bitrate));
    }
  }

 private:
  EngineSettings settings_;
  std::unique_ptr<OpenH264Session> session_;
  PlanarPicture planes_;
};

}  // namespace

std::unique_ptr<VideoEngine> CreateH264Engine(const EngineSettings& settings) {
  if (settings.ten_bit) return nullptr;
  auto engine = std::make_unique<H264Engine>(settings);
  if (!engine->Open()) return nullptr;
  return engine;
}

}  // namespace winsim
