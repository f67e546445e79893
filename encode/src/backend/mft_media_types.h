#pragma once

#include <platform/mf.h>

#include <expected>

#include "common/error.h"
#include "contract/encoder_config.h"

namespace quorv::encode::mft {

using MediaTypeResult = std::expected<Microsoft::WRL::ComPtr<IMFMediaType>, Error>;

// MF_MT_FRAME_RATE of the configured rate, a 0 in either part read as 1: Media Foundation refuses a type
// whose rate has a zero in it, and the encoder contract treats 0 as 1.
HRESULT set_frame_rate(IMFMediaType* type, const EncoderConfig& config);

// The colour converter's types: top-down BGRA frames in, NV12 out.
MediaTypeResult converter_input_type(const EncoderConfig& config);
MediaTypeResult converter_output_type(const EncoderConfig& config);

// The H.264 stream the encoder produces: High profile at the configured bit rate.
MediaTypeResult encoder_output_type(const EncoderConfig& config);
// The first NV12 type the encoder offers, or a new one when it offers none, set to the frame size and
// rate; it can only be asked once the output type is set.
MediaTypeResult encoder_input_type(IMFTransform* encoder, const EncoderConfig& config);

}  // namespace quorv::encode::mft
