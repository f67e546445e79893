#pragma once

#include <cstdint>
#include <optional>

namespace quorv::encode {

struct EncoderCapabilities {
  bool reference_invalidation = false;
  bool long_term_references = false;
  bool hardware_encoder = false;
  bool keyframe_requests = false;
  bool reserved = false;  // the fifth flag; no backend sets it
  bool rate_control_changes = false;
  friend bool operator==(const EncoderCapabilities&, const EncoderCapabilities&) = default;
};

// Bit 31 marks a published word; without it (the initial 0) no encoder has published yet.
inline constexpr std::uint32_t kCapabilitiesPublished = 0x80000000u;

// The published word: flags at bits 0, 2, 4, 5, 6, 7 plus bit 31.
std::uint32_t pack_capabilities(const EncoderCapabilities& caps);
// Absent when bit 31 is clear.
std::optional<EncoderCapabilities> unpack_capabilities(std::uint32_t word);

// Frame packets carry the published word without its marker, and 0 before an encoder has published: the
// host cannot tell "not yet" from "no flags", and needs not.
std::uint32_t packet_capability_word(std::uint32_t published_word);
EncoderCapabilities unpack_packet_capabilities(std::uint32_t packet_word);

}  // namespace quorv::encode
