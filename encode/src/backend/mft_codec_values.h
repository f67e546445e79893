#pragma once

#include <platform/mf.h>

#include <cstdint>

#include "contract/encoder_config.h"

namespace quorv::encode::mft {

// ICodecAPI::SetValue with the VARIANT type each property documents.
HRESULT set_uint32(ICodecAPI* codec, const GUID& property, std::uint32_t value);
HRESULT set_uint64(ICodecAPI* codec, const GUID& property, std::uint64_t value);
HRESULT set_bool(ICodecAPI* codec, const GUID& property, bool value);

// The value of a rate control: the QP of constant-QP mode, or the mean bit rate.
HRESULT set_rate_value(ICodecAPI* codec, const RateControl& rate_control);

}  // namespace quorv::encode::mft
