#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "common/error.h"
#include "contract/encoder_control.h"

namespace quorv::wgc_ipc {

// The one decoding error: a malformed message is rejected without saying how, whatever the fault.
inline constexpr const char* kControlDecodeError = "failed to decode WGC IPC control message";

// Control payload (without the length prefix): a tag byte with the variant index, then its fields.
std::vector<std::uint8_t> encode_control_message(const encode::EncoderControl& control);

// Exactly one message: unknown tags, bad presence or rate-control tags, truncation and trailing bytes
// are all rejected.
std::expected<encode::EncoderControl, Error> decode_control_message(std::span<const std::uint8_t> payload);

}  // namespace quorv::wgc_ipc
