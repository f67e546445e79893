#include "contract/encoder_capabilities.h"

namespace quorv::encode {
namespace {

// Bit positions of the flags in their declaration order.
constexpr std::uint32_t kReferenceInvalidation = 1u << 0;
constexpr std::uint32_t kLongTermReferences = 1u << 2;
constexpr std::uint32_t kHardwareEncoder = 1u << 4;
constexpr std::uint32_t kKeyframeRequests = 1u << 5;
constexpr std::uint32_t kReserved = 1u << 6;
constexpr std::uint32_t kRateControlChanges = 1u << 7;

}  // namespace

std::uint32_t pack_capabilities(const EncoderCapabilities& caps) {
  std::uint32_t word = kCapabilitiesPublished;
  if (caps.reference_invalidation) word |= kReferenceInvalidation;
  if (caps.long_term_references) word |= kLongTermReferences;
  if (caps.hardware_encoder) word |= kHardwareEncoder;
  if (caps.keyframe_requests) word |= kKeyframeRequests;
  if (caps.reserved) word |= kReserved;
  if (caps.rate_control_changes) word |= kRateControlChanges;
  return word;
}

std::optional<EncoderCapabilities> unpack_capabilities(std::uint32_t word) {
  if ((word & kCapabilitiesPublished) == 0) return std::nullopt;
  return EncoderCapabilities{
      .reference_invalidation = (word & kReferenceInvalidation) != 0,
      .long_term_references = (word & kLongTermReferences) != 0,
      .hardware_encoder = (word & kHardwareEncoder) != 0,
      .keyframe_requests = (word & kKeyframeRequests) != 0,
      .reserved = (word & kReserved) != 0,
      .rate_control_changes = (word & kRateControlChanges) != 0,
  };
}

std::uint32_t packet_capability_word(std::uint32_t published_word) {
  return (published_word & kCapabilitiesPublished) != 0 ? published_word & ~kCapabilitiesPublished : 0;
}

EncoderCapabilities unpack_packet_capabilities(std::uint32_t packet_word) {
  return *unpack_capabilities(packet_word | kCapabilitiesPublished);
}

}  // namespace quorv::encode
