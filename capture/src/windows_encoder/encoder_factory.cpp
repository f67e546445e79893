#include "windows_encoder/encoder_factory.h"

#include <string>

#include "backend/mft_h264.h"
#include "backend/mft_hardware.h"

namespace quorv::capture {

std::expected<std::unique_ptr<encode::VideoEncoder>, encode::EncoderError> create_encoder(
    encode::EncoderBackend backend, const encode::EncoderConfig& config, ID3D11Device* device) {
  if (backend == encode::EncoderBackend::Software) return encode::SoftwareH264Encoder::create(config, device);
  if (backend == encode::EncoderBackend::HardwareMft)
    return encode::HardwareMftEncoder::create(config, device);
  // Saying that a backend is not built in is what lets the host tell this apart from a machine whose
  // encoder is missing.
  return std::unexpected(encode::EncoderError::BackendUnavailable{
      backend, "the " + std::string(encode::to_string(backend)) + " backend is not in this build"});
}

}  // namespace quorv::capture
