#pragma once

// Properties every fuzz target of the pipe protocol holds the decoders to. A broken property traps, so
// libFuzzer keeps the input as a crash.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "wgc_ipc/control_message.h"
#include "wgc_ipc/frame_packet.h"

namespace quorv::fuzz {

// Payloads are self-delimiting: once one decodes, the same bytes with one more byte or one byte less must
// not, or a trailing byte or a missing field went unnoticed.
template <class Decode>
void check_prefix_free(std::span<const std::uint8_t> payload, Decode decode) {
  if (!payload.empty() && decode(payload.first(payload.size() - 1))) __builtin_trap();
  std::vector<std::uint8_t> longer(payload.begin(), payload.end());
  longer.push_back(0x00);
  if (decode(std::span<const std::uint8_t>(longer))) __builtin_trap();
}

// Any payload is either one control message or the one decoding error. A decoded message re-encodes to
// the same message, never longer than it arrived (the writer always picks the narrowest integers), and
// byte for byte the same when it arrived at that length.
inline void check_control_message(std::span<const std::uint8_t> payload) {
  auto decoded = wgc_ipc::decode_control_message(payload);
  if (!decoded) {
    if (decoded.error().chain() != wgc_ipc::kControlDecodeError) __builtin_trap();
    return;
  }
  const std::vector<std::uint8_t> encoded = wgc_ipc::encode_control_message(*decoded);
  if (encoded.size() > payload.size()) __builtin_trap();
  if (encoded.size() == payload.size() && !std::equal(encoded.begin(), encoded.end(), payload.begin())) {
    __builtin_trap();
  }
  auto again = wgc_ipc::decode_control_message(encoded);
  if (!again || *again != *decoded) __builtin_trap();
  check_prefix_free(payload, [](auto bytes) { return wgc_ipc::decode_control_message(bytes).has_value(); });
}

// A decoded frame packet, written again as the helper would write it, reads back as the same packet, and
// writing that once more gives the same bytes.
inline void check_frame_packet(std::span<const std::uint8_t> payload) {
  auto decoded = wgc_ipc::decode_frame_packet(payload);
  if (!decoded) return;
  encode::EncodedFrame frame;
  frame.data = std::make_shared<const std::vector<std::uint8_t>>(decoded->data);
  frame.frame_index = decoded->frame_index;
  frame.pts_us = decoded->pts_us;
  frame.wall_clock_us = decoded->wall_clock_us;
  frame.keyframe = decoded->keyframe;
  frame.recovery = decoded->recovery;
  frame.long_term_reference = decoded->long_term_reference;
  frame.codec_config = decoded->codec_config;
  const std::vector<std::uint8_t> encoded = wgc_ipc::encode_frame_packet(frame, decoded->capabilities);
  auto again = wgc_ipc::decode_frame_packet(encoded);
  if (!again || *again != *decoded) __builtin_trap();
  if (wgc_ipc::encode_frame_packet(frame, again->capabilities) != encoded) __builtin_trap();
  check_prefix_free(payload, [](auto bytes) { return wgc_ipc::decode_frame_packet(bytes).has_value(); });
}

}  // namespace quorv::fuzz
