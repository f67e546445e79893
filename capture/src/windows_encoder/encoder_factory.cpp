#include "windows_encoder/encoder_factory.h"

#include <string>

namespace quorv::capture {

std::expected<std::unique_ptr<encode::VideoEncoder>, encode::EncoderError> create_encoder(
    encode::EncoderBackend backend, const encode::EncoderConfig&, ID3D11Device*) {
  // No backend is built into the helper yet; saying so is what lets the host tell this apart from a
  // machine whose encoder is missing.
  return std::unexpected(encode::EncoderError::BackendUnavailable{
      backend, "the " + std::string(encode::to_string(backend)) + " backend is not in this build"});
}

}  // namespace quorv::capture
