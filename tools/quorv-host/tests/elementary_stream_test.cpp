// The stream file's bytes per codec: Annex B as received, AV1 rebuilt into low-overhead temporal units.

#include "elementary_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "av1_obus.h"

namespace quorv::host {
namespace {

using Bytes = std::vector<std::uint8_t>;
using wgc_ipc::Codec;

// OBU headers with the size field bit set (0x02): temporal delimiter, sequence header, frame.
const Bytes kTd = {0x12, 0x00};
const Bytes kSequenceHeader = {0x0A, 0x03, 0xA1, 0xA2, 0xA3};
const Bytes kFrame = {0x32, 0x02, 0xF1, 0xF2};

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

wgc_ipc::FramePacket packet(Bytes data, std::optional<Bytes> config = std::nullopt) {
  wgc_ipc::FramePacket frame;
  frame.data = std::move(data);
  frame.codec_config = std::move(config);
  return frame;
}

struct UnitCase {
  wgc_ipc::FramePacket frame;
  Bytes expected;
  const char* description;
};

TEST(Av1TemporalUnit, StartsWithOneDelimiterAndCarriesTheSequenceHeaderOnce) {
  const UnitCase cases[] = {
      {packet(kFrame), join({kTd, kFrame}), "a delimiter is added"},
      {packet(join({kTd, kFrame})), join({kTd, kFrame}), "the encoder's delimiter is kept once"},
      {packet(kFrame, kSequenceHeader), join({kTd, kSequenceHeader, kFrame}),
       "the header after the delimiter"},
      {packet(join({kTd, kSequenceHeader, kFrame}), kSequenceHeader), join({kTd, kSequenceHeader, kFrame}),
       "a header the data repeats is not doubled"},
      {packet(join({kFrame, kTd, kFrame})), join({kTd, kFrame, kFrame}), "a stray delimiter is dropped"},
      // A frame OBU without its size field runs to the end of the data and gets one.
      {packet(Bytes{0x30, 0xF1, 0xF2}), join({kTd, kFrame}), "a size field is added"},
      // An OBU with the extension byte keeps it.
      {packet(Bytes{0x36, 0x28, 0x01, 0xF1}), join({kTd, Bytes{0x36, 0x28, 0x01, 0xF1}}), "extension header"},
      {packet(Bytes{}), kTd, "an empty frame is an empty unit"},
  };
  for (const auto& c : cases) {
    const auto unit = av1_temporal_unit_bytes(c.frame);
    ASSERT_TRUE(unit) << c.description << ": " << unit.error().chain();
    EXPECT_EQ(*unit, c.expected) << c.description;
  }
}

TEST(Av1TemporalUnit, RefusesDataThatIsNoOBUs) {
  const struct {
    Bytes data;
    const char* message;
  } cases[] = {
      {{0xB2, 0x00}, "AV1 OBU at byte 0: the forbidden bit is set"},
      {join({kFrame, Bytes{0x32, 0x05, 0x01}}),
       "AV1 OBU at byte 4: the payload runs past the end of the data"},
      {{0x32, 0x80}, "AV1 OBU at byte 0: the size field runs past the end of the data"},
      {{0x32, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, "the size field is longer than 8 bytes"},
      {{0x32, 0x80, 0x80, 0x80, 0x80, 0x10}, "the size field is above 2^32 - 1"},
      {{0x36}, "the extension header runs past the end of the data"},
  };
  for (const auto& c : cases) {
    const auto unit = av1_temporal_unit_bytes(packet(c.data));
    ASSERT_FALSE(unit) << c.message;
    EXPECT_NE(unit.error().chain().find(c.message), std::string::npos) << unit.error().chain();
  }
}

TEST(ElementaryStream, AnnexBCodecsKeepTheBytesAsReceived) {
  const Bytes config = {0, 0, 0, 1, 0x40, 0x01};
  const Bytes data = {0, 0, 0, 1, 0x26, 0x01, 0xAF};
  for (const Codec codec : {Codec::H264, Codec::H265}) {
    const auto bytes = elementary_stream_bytes(codec, packet(data, config));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, join({config, data}));
  }
}

TEST(ElementaryStream, AFileNameWithoutExtensionGetsTheCodecs) {
  EXPECT_EQ(with_stream_extension("out/stream", Codec::H264), "out/stream.h264");
  EXPECT_EQ(with_stream_extension("out/stream", Codec::H265), "out/stream.h265");
  EXPECT_EQ(with_stream_extension("out.d/stream", Codec::AV1), "out.d/stream.obu");
  EXPECT_EQ(with_stream_extension("out/stream.bin", Codec::AV1), "out/stream.bin");
}

}  // namespace
}  // namespace quorv::host
