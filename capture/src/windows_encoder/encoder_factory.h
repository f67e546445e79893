#pragma once

#include <platform/d3d11.h>

#include <expected>
#include <memory>

#include "contract/video_encoder.h"

namespace quorv::capture {

// Creates the encoder of a resolved backend (never Auto) on the session device.
std::expected<std::unique_ptr<encode::VideoEncoder>, encode::EncoderError> create_encoder(
    encode::EncoderBackend backend, const encode::EncoderConfig& config, ID3D11Device* device);

}  // namespace quorv::capture
