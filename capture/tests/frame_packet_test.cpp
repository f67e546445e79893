/*
 * Pins down the byte format that carries an encoded frame across the pipe: golden payloads for
 * fixed frames, a broad round trip, decoding of looser but valid forms, and rejection of truncated
 * or corrupted input. Each encode check is paired with a decode check against as_packet, the
 * packet a frame should become, so both directions are tested together. Expected payloads are
 * assembled field by field with concat, in the order data, frame index, pts, wall clock, three
 * flags, codec configuration, capabilities.
 */
#include "wgc_ipc/frame_packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace quorv::wgc_ipc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the pieces in order; expected payloads are written one field per piece so that a mismatch
// can be traced to its field.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What a frame looks like after the trip through the pipe.
FramePacket as_packet(const encode::EncodedFrame& frame, std::uint32_t capabilities) {
  FramePacket packet;
  // A frame with no data buffer becomes a packet with empty data, which MissingDataIsEmpty relies
  // on.
  if (frame.data) packet.data = *frame.data;
  packet.frame_index = frame.frame_index;
  packet.pts_us = frame.pts_us;
  packet.wall_clock_us = frame.wall_clock_us;
  packet.keyframe = frame.keyframe;
  packet.recovery = frame.recovery;
  packet.long_term_reference = frame.long_term_reference;
  packet.codec_config = frame.codec_config;
  packet.capabilities = capabilities;
  return packet;
}

// The wall clock of 1 belongs to the base frame; times_and_flags in golden_cases is written for
// exactly that value, so changing it here changes every golden case.
encode::EncodedFrame frame_with(Bytes data) {
  encode::EncodedFrame frame;
  frame.data = std::make_shared<const Bytes>(std::move(data));
  frame.wall_clock_us = 1;
  return frame;
}

TEST(FramePacketGolden, ThousandByteKeyframe) {
  Bytes access_unit(1000);
  // An odd step visits every byte value, so nothing can be packed.
  for (std::size_t i = 0; i < access_unit.size(); ++i)
    access_unit[i] = static_cast<std::uint8_t>(i * 37 + 11);
  encode::EncodedFrame frame = frame_with(access_unit);
  frame.frame_index = 5;
  frame.pts_us = 16666;
  frame.wall_clock_us = 1700000000000000;
  frame.keyframe = true;

  const Bytes expected = concat({
      {0xFF, 0x04, 0xE8, 0x03, 0x00},
      access_unit,
      {0x06, 0x05},
      {0x04, 0x1A, 0x41},
      {0x00, 0x00, 0x40, 0x1E, 0x18, 0x24, 0x0A, 0x06, 0x00},
      {0x01, 0x00, 0x00},
      {0x00},
      {0x04, 0xB5},
  });
  const Bytes payload = encode_frame_packet(frame, 0xB5);
  EXPECT_EQ(payload, expected);

  // Decoding the golden bytes must give back every field, with the 1000 data bytes unchanged.
  auto decoded = decode_frame_packet(payload);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().chain();
  EXPECT_EQ(*decoded, as_packet(frame, 0xB5));
}

struct GoldenCase {
  const char* name;
  encode::EncodedFrame frame;
  std::uint32_t capabilities;
  Bytes expected;
};

// Test names and failure messages show the case by its name instead of its bytes.
void PrintTo(const GoldenCase& each, std::ostream* out) {
  *out << each.name;
}

// Empty data with a chosen index; the other fields keep their defaults, apart from the wall clock
// of 1 set by frame_with.
encode::EncodedFrame with_index(std::uint64_t index) {
  auto frame = frame_with({});
  frame.frame_index = index;
  return frame;
}

std::vector<GoldenCase> golden_cases() {
  // The fields after `data` and `frame_index` of the base frame: pts 0, wall clock 1, three clear flags,
  // no codec configuration.
  const Bytes times_and_flags = {0x06, 0x00, 0x06, 0x01, 0x00, 0x00, 0x00};
  const Bytes no_config_no_caps = {0x00, 0x04, 0x00};
  std::vector<GoldenCase> cases;
  // The index pieces grow from three to four to six bytes across 0, 65535 and 65536, so the
  // encoder must switch to a wider integer exactly past the 16-bit limit.
  cases.push_back(
      {"FrameIndex0", with_index(0), 0, concat({{0x00, 0x06, 0x00}, times_and_flags, no_config_no_caps})});
  cases.push_back({"FrameIndex65535", with_index(65535), 0,
                   concat({{0x00, 0x04, 0xFF, 0xFF}, times_and_flags, no_config_no_caps})});
  cases.push_back({"FrameIndex65536", with_index(65536), 0,
                   concat({{0x00, 0x02, 0x00, 0x00, 0x01, 0x00}, times_and_flags, no_config_no_caps})});
  cases.push_back({"AllCapabilities", with_index(0), 0xB5,
                   concat({{0x00, 0x06, 0x00}, times_and_flags, {0x00, 0x04, 0xB5}})});
  cases.push_back({"WideCapabilityWord", with_index(0), 0x10000,
                   concat({{0x00, 0x06, 0x00}, times_and_flags, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00}})});

  // A pts one past the 32-bit range and a wall clock with all bits set test 64-bit field values up
  // to the largest.
  auto large_times = with_index(0);
  large_times.pts_us = 0x100000000ull;
  large_times.wall_clock_us = std::numeric_limits<std::uint64_t>::max();
  cases.push_back({"LargeTimes", large_times, 0,
                   concat({{0x00, 0x06, 0x00},
                           {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
                           {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                           {0x00, 0x00, 0x00},
                           no_config_no_caps})});

  // Each flag alone, so that a swapped pair shows.
  auto recovery = with_index(0);
  recovery.recovery = true;
  cases.push_back(
      {"RecoveryOnly", recovery, 0,
       concat({{0x00, 0x06, 0x00, 0x06, 0x00, 0x06, 0x01}, {0x00, 0x01, 0x00}, no_config_no_caps})});
  auto long_term = with_index(0);
  long_term.long_term_reference = true;
  cases.push_back(
      {"LongTermReferenceOnly", long_term, 0,
       concat({{0x00, 0x06, 0x00, 0x06, 0x00, 0x06, 0x01}, {0x00, 0x00, 0x01}, no_config_no_caps})});

  auto config = with_index(0);
  config.codec_config = Bytes{0x00, 0x00, 0x01, 0x67, 0x42};
  cases.push_back({"CodecConfigPresent", config, 0x21,
                   concat({{0x00, 0x06, 0x00},
                           times_and_flags,
                           {0x01, 0x05, 0x00, 0x00, 0x00, 0x01, 0x67, 0x42},
                           {0x04, 0x21}})});
  // An empty configuration still counts as present: the case expects it to decode back as present
  // and empty, not as absent.
  auto empty_config = with_index(0);
  empty_config.codec_config = Bytes{};
  cases.push_back({"CodecConfigPresentButEmpty", empty_config, 0,
                   concat({{0x00, 0x06, 0x00}, times_and_flags, {0x01, 0x00, 0x04, 0x00}})});

  // Shared remainder for the data cases: frame index 0 followed by the base times, flags,
  // configuration and capabilities.
  const Bytes tail = concat({{0x06, 0x00}, times_and_flags, no_config_no_caps});
  cases.push_back({"OneByteUnit", frame_with({0xAB}), 0, concat({{0x01, 0xAB}, tail})});
  cases.push_back({"TwoByteUnit", frame_with({0xAB, 0xCD}), 0, concat({{0x02, 0xAB, 0xCD}, tail})});
  // Data 00 01 00 is written in the packed form, where the whole field takes three bytes; the
  // plain copy that AcceptsWiderIntegersAndOtherPackings decodes takes five.
  cases.push_back(
      {"ThreeByteUnitPacked", frame_with({0x00, 0x01, 0x00}), 0, concat({{0x03, 0x0A, 0x02}, tail})});

  // No data buffer at all encodes exactly like empty data.
  encode::EncodedFrame no_data;
  no_data.wall_clock_us = 1;
  cases.push_back({"MissingDataIsEmpty", no_data, 0, concat({{0x00}, tail})});
  return cases;
}

class FramePacketEdges : public testing::TestWithParam<GoldenCase> {};

// Exact bytes pin the encoder's choices; the decode half checks that the same bytes lead back to
// the frame.
TEST_P(FramePacketEdges, EncodesExactlyAndDecodesBack) {
  const auto& c = GetParam();
  const Bytes payload = encode_frame_packet(c.frame, c.capabilities);
  EXPECT_EQ(payload, c.expected);
  auto decoded = decode_frame_packet(payload);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().chain();
  EXPECT_EQ(*decoded, as_packet(c.frame, c.capabilities));
}

// Each test instance is named after its case rather than after an index.
INSTANTIATE_TEST_SUITE_P(Fields, FramePacketEdges, testing::ValuesIn(golden_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Nine value ranges times lengths 0 to 20 give 189 frames; n counts them and spreads the other
// fields: its low three bits walk through all eight flag combinations, every third frame has no
// configuration, and the integers are read at different offsets so each field meets every edge
// value.
TEST(FramePacketRoundTrip, EveryShortLengthAndValueRange) {
  struct Range {
    std::uint8_t low;
    std::uint8_t high;
  };
  const Range ranges[] = {{0, 0},  {0, 1},   {0, 2},       {0, 3},      {0, 5},
                          {0, 15}, {0, 255}, {0xFE, 0xFF}, {0x10, 0x15}};
  const std::uint64_t integers[] = {
      0, 255, 256, 65535, 65536, 0xFFFFFFFFull, 0x100000000ull, std::numeric_limits<std::uint64_t>::max()};
  // A fixed seed makes the data bytes the same on every run, so a failure repeats.
  std::mt19937 random(99);
  std::size_t n = 0;
  for (const Range& range : ranges) {
    std::uniform_int_distribution<unsigned> pick(range.low, range.high);
    for (std::size_t length = 0; length <= 20; ++length, ++n) {
      SCOPED_TRACE(testing::Message() << "range " << unsigned{range.low} << ".." << unsigned{range.high}
                                      << " length " << length);
      Bytes data(length);
      for (auto& b : data) b = static_cast<std::uint8_t>(pick(random));
      encode::EncodedFrame frame = frame_with(data);
      // For n = 0 this gives frame index 0, pts 65535, wall clock 0xFFFFFFFF, capabilities 255 and
      // no configuration.
      frame.frame_index = integers[n % std::size(integers)];
      frame.pts_us = integers[(n + 3) % std::size(integers)];
      frame.wall_clock_us = integers[(n + 5) % std::size(integers)];
      frame.keyframe = (n & 1) != 0;
      frame.recovery = (n & 2) != 0;
      frame.long_term_reference = (n & 4) != 0;
      if (n % 3 != 0) frame.codec_config = Bytes(data.rbegin(), data.rend());
      // Only the first six integers are used here, and all of them fit the 32-bit capability word.
      const auto capabilities = static_cast<std::uint32_t>(integers[(n + 1) % 6]);

      auto decoded = decode_frame_packet(encode_frame_packet(frame, capabilities));
      ASSERT_TRUE(decoded.has_value()) << decoded.error().chain();
      EXPECT_EQ(*decoded, as_packet(frame, capabilities));
    }
  }
}

// The decoder must take forms the encoder never writes: integer headers wider than needed, a plain
// copy where packing would fit, and an escaped length in the configuration; each must read as the
// same values.
TEST(FramePacketDecode, AcceptsWiderIntegersAndOtherPackings) {
  const Bytes payload = concat({
      {0x03, 0x00, 0x00, 0x01, 0x00},                          // data as a plain copy, not packed
      {0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // frame_index 5 in 64 bits
      {0x02, 0x10, 0x00, 0x00, 0x00},                          // pts_us 16 in 32 bits
      {0x04, 0x01, 0x00},                                      // wall_clock_us 1 in 16 bits
      {0x01, 0x00, 0x01},                                      // keyframe, long-term reference
      {0x01, 0xFF, 0x06, 0x03, 0x0A, 0x02},                    // codec_config with an escaped length
      {0x00, 0xB5, 0x00, 0x00, 0x00},                          // capabilities in 32 bits
  });
  auto decoded = decode_frame_packet(payload);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().chain();
  FramePacket expected;
  expected.data = {0x00, 0x01, 0x00};
  expected.frame_index = 5;
  expected.pts_us = 16;
  expected.wall_clock_us = 1;
  expected.keyframe = true;
  expected.long_term_reference = true;
  expected.codec_config = Bytes{0x00, 0x01, 0x00};
  expected.capabilities = 0xB5;
  EXPECT_EQ(*decoded, expected);
}

TEST(FramePacketDecode, RejectsEveryTruncationAndMalformedField) {
  auto frame = frame_with({0x00, 0x00, 0x00, 0x01, 0x09, 0xF0});
  frame.frame_index = 70000;
  frame.keyframe = true;
  frame.codec_config = Bytes{0x00, 0x00, 0x01};
  // A valid payload with data, a configuration and an index above 16 bits; it is cut below at
  // every length.
  const Bytes valid = encode_frame_packet(frame, 0xB5);
  ASSERT_TRUE(decode_frame_packet(valid).has_value());

  // Every proper prefix, the empty one included, must fail, so no shorter payload may decode as a
  // frame.
  for (std::size_t cut = 0; cut < valid.size(); ++cut) {
    EXPECT_FALSE(decode_frame_packet(std::span(valid).first(cut)).has_value()) << "cut at " << cut;
  }

  // The frame above without codec configuration, so that each field sits at a fixed offset.
  const Bytes plain = concat({
      {0x03, 0x0A, 0x02},  // data 00 01 00
      {0x06, 0x05},        // frame_index
      {0x06, 0x07},        // pts_us
      {0x06, 0x09},        // wall_clock_us
      {0x01, 0x00, 0x00},  // flags
      {0x00},              // no codec_config
      {0x04, 0xB5},        // capabilities
  });
  // The uncorrupted form must decode, so each failure below comes from its one changed byte.
  ASSERT_TRUE(decode_frame_packet(plain).has_value());
  struct Corruption {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  // Offsets count into plain: 3, 5 and 7 are the first bytes of the three integer fields, 9 to 11
  // are the flags, 12 is the configuration presence byte and 13 is the first capability byte.
  const Corruption corruptions[] = {
      {"UnknownPackingHeader", 1, 0x0B},
      {"FrameIndexHeader", 3, 0x07},
      {"PtsHeader", 5, 0x01},
      {"WallClockHeader", 7, 0xFF},
      {"KeyframeFlag", 9, 0x02},
      {"RecoveryFlag", 10, 0x02},
      {"LongTermFlag", 11, 0xFF},
      {"ConfigPresence", 12, 0x02},
      {"CapabilityHeaderOf64Bits", 13, 0x06},
  };
  for (const auto& c : corruptions) {
    Bytes bad = plain;
    bad[c.offset] = c.value;
    EXPECT_FALSE(decode_frame_packet(bad).has_value()) << c.name;
  }
  // A single byte beyond a complete packet makes the whole payload invalid, so the decoder must
  // consume the input exactly.
  Bytes trailing = plain;
  trailing.push_back(0x00);
  EXPECT_FALSE(decode_frame_packet(trailing).has_value());
}

}  // namespace
}  // namespace quorv::wgc_ipc
