#include "contract/encoder_config.h"

namespace quorv::encode {

std::string_view to_string(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264:
      return "H264";
    case VideoCodec::HEVC:
      return "HEVC";
    case VideoCodec::AV1:
      return "AV1";
  }
  return "unknown codec";
}

std::string_view to_string(EncoderBackend backend) {
  switch (backend) {
    case EncoderBackend::Auto:
      return "Auto";
    case EncoderBackend::Nvenc:
      return "Nvenc";
    case EncoderBackend::IntelVpl:
      return "IntelVpl";
    case EncoderBackend::AmdAmf:
      return "AmdAmf";
    case EncoderBackend::HardwareMft:
      return "HardwareMft";
    case EncoderBackend::Software:
      return "Software";
  }
  return "unknown backend";
}

RateControl EncoderConfig::initial_rate_control() const {
  if (qp) return ConstantQpControl{*qp};
  return BitrateControl{bitrate};
}

}  // namespace quorv::encode
