/*
 * Checks the layout of the packed capabilities word: each boolean of EncoderCapabilities maps to
 * one fixed bit, bit 31 marks the word as published, and unpack_capabilities reverses
 * pack_capabilities. A word without bit 31 unpacks to nullopt, and bits that carry no flag are
 * ignored on unpack and never set on pack.
 */
#include "contract/encoder_capabilities.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using quorv::encode::EncoderCapabilities;
using quorv::encode::pack_capabilities;
using quorv::encode::unpack_capabilities;

// Bits that the host reads as flags, and bit 31 that marks a published word; everything else stays 0.
constexpr std::uint32_t kFlagBits = 0xF5;
constexpr std::uint32_t kPublishedBit = 0x80000000u;

struct FlagCase {
  const char* name;
  // A pointer to member, so one loop can set any flag on a fresh object.
  bool EncoderCapabilities::*flag;
  int bit;
};

// The bit numbers here must match kFlagBits: bits 0, 2, 4, 5, 6 and 7 OR together to 0xF5.
const FlagCase kFlags[] = {
    {"reference_invalidation", &EncoderCapabilities::reference_invalidation, 0},
    {"long_term_references", &EncoderCapabilities::long_term_references, 2},
    {"hardware_encoder", &EncoderCapabilities::hardware_encoder, 4},
    {"keyframe_requests", &EncoderCapabilities::keyframe_requests, 5},
    {"reserved", &EncoderCapabilities::reserved, 6},
    {"rate_control_changes", &EncoderCapabilities::rate_control_changes, 7},
};

TEST(EncoderCapabilities, EachFlagLandsOnItsOwnBit) {
  EXPECT_EQ(pack_capabilities(EncoderCapabilities{}), kPublishedBit);
  for (const FlagCase& c : kFlags) {
    SCOPED_TRACE(c.name);
    EncoderCapabilities caps;
    caps.*c.flag = true;
    EXPECT_EQ(pack_capabilities(caps), kPublishedBit | (1u << c.bit));
  }
}

TEST(EncoderCapabilities, EveryCombinationRoundTripsAndLeavesTheOtherBitsClear) {
  for (unsigned combination = 0; combination < 64; ++combination) {
    EncoderCapabilities caps;
    // Bit k of combination sets kFlags[k]; combination 5 sets reference_invalidation and
    // hardware_encoder, which pack to 0x80000011.
    for (unsigned k = 0; k < 6; ++k) caps.*kFlags[k].flag = (combination >> k & 1u) != 0;
    SCOPED_TRACE(combination);

    const std::uint32_t word = pack_capabilities(caps);
    EXPECT_EQ(word & kPublishedBit, kPublishedBit);
    EXPECT_EQ(word & ~(kPublishedBit | kFlagBits), 0u) << "bits 1, 3 and 8 to 30 must stay 0";
    EXPECT_EQ(unpack_capabilities(word), caps);
  }
}

TEST(EncoderCapabilities, WordWithoutThePublishedBitReadsAsAbsent) {
  // 0 is what the shared state holds before any encode loop has published.
  for (const std::uint32_t word : {0x00000000u, 0x000000F5u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(unpack_capabilities(word), std::nullopt);
  }
}

TEST(EncoderCapabilities, UnpackingIgnoresBitsThatCarryNoFlag) {
  // 0x0A sets bits 1 and 3, and 0x7FFFFF00 sets bits 8 to 30, so every unmapped bit is set and the
  // result must still have all flags false.
  EXPECT_EQ(unpack_capabilities(kPublishedBit | 0x7FFFFF0Au), EncoderCapabilities{});
}

}  // namespace
