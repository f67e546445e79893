#pragma once

#include <platform/mf.h>

#include <expected>

#include "common/error.h"
#include "contract/encoder_config.h"

namespace quorv::encode::mft {

using MediaTypeResult = std::expected<Microsoft::WRL::ComPtr<IMFMediaType>, Error>;

// The colour converter's types: top-down BGRA frames in, NV12 out.
MediaTypeResult converter_input_type(const EncoderConfig& config);
MediaTypeResult converter_output_type(const EncoderConfig& config);

// The H.264 stream the encoder produces: High profile at the configured bit rate.
MediaTypeResult encoder_output_type(const EncoderConfig& config);
// The first NV12 type the encoder offers, or a new one when it offers none, set to the frame size and
// rate; it can only be asked once the output type is set.
MediaTypeResult encoder_input_type(IMFTransform* encoder, const EncoderConfig& config);

}  // namespace quorv::encode::mft
