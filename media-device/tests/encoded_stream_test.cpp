// The pipe's framing: the stream header and the access-unit headers, as bytes.

#include "windows_virtual_camera_source/encoded_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace quorv::vcam {
namespace {

TEST(EncodedStreamHeader, RoundTripsAndIsLittleEndian) {
  const EncodedStreamHeader header{1280, 720, 30000, 1001};
  const auto bytes = encode_encoded_stream_header(header);
  const std::array<std::uint8_t, 8> start{0x53, 0x45, 0x43, 0x52, 0x01, 0x00, 0x00, 0x00};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin()));
  EXPECT_EQ(bytes[8], 0x00);
  EXPECT_EQ(bytes[9], 0x05);
  const auto parsed = parse_encoded_stream_header(bytes);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, header);
}

TEST(EncodedStreamHeader, RefusesWhatIsNotAStreamHeader) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"magic", 0, 0x54},
      {"version 2", 4, 0x02},
      {"version 0", 4, 0x00},
  };
  for (const Case& c : cases) {
    auto bytes = encode_encoded_stream_header({640, 360, 30, 1});
    bytes[c.offset] = c.value;
    const auto parsed = parse_encoded_stream_header(bytes);
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().chain(), "invalid redirected camera encoded-stream header") << c.name;
  }
  for (const EncodedStreamHeader& header :
       {EncodedStreamHeader{0, 360, 30, 1}, EncodedStreamHeader{640, 0, 30, 1}})
    EXPECT_FALSE(parse_encoded_stream_header(encode_encoded_stream_header(header)).has_value());
  EXPECT_TRUE(parse_encoded_stream_header(encode_encoded_stream_header({640, 360, 0, 0})).has_value())
      << "a rate of 0/0 is the reader's to interpret";
}

// The decoder's buffers follow the declared picture, so a header may declare no more than H.264's
// largest, 8192x4320 in either orientation.
TEST(EncodedStreamHeader, DeclaresNoPictureLargerThanH264Allows) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    bool accepted;
  };
  const Case cases[] = {
      {8192, 4320, true},  {4320, 8192, true},    {8192, 1, true},        {1, 8192, true},
      {8193, 1, false},    {1, 8193, false},      {8192, 4321, false},    {4321, 8192, false},
      {8192, 8192, false}, {65535, 65535, false}, {0xFFFFFFFF, 1, false},
  };
  for (const Case& c : cases) {
    const EncodedStreamHeader header{c.width, c.height, 30, 1};
    const auto parsed = parse_encoded_stream_header(encode_encoded_stream_header(header));
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.width << "x" << c.height;
    if (!parsed) {
      EXPECT_EQ(parsed.error().chain(),
                "invalid redirected camera encoded-stream header: picture " + std::to_string(c.width) + "x" +
                    std::to_string(c.height) +
                    " is larger than H.264 allows (35389440 pixels, sides up to 8192)");
    }
  }
}

TEST(AccessUnitHeader, LengthsFromOneToSixteenMebibytes) {
  struct Case {
    std::uint32_t length;
    bool accepted;
  };
  const Case cases[] = {{0, false}, {1, true}, {16777216, true}, {16777217, false}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    const AccessUnitHeader header{c.length, kAccessUnitKeyframe | 0x80, 0x0123456789ABCDEF};
    const auto parsed = parse_access_unit_header(encode_access_unit_header(header));
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.length;
    if (parsed) {
      EXPECT_EQ(*parsed, header);
      EXPECT_TRUE(parsed->keyframe());
    } else {
      EXPECT_EQ(parsed.error().chain(),
                "invalid redirected camera access-unit length " + std::to_string(c.length));
    }
  }
  EXPECT_FALSE((AccessUnitHeader{1, 0x2, 0}.keyframe())) << "only bit 0 marks a keyframe";
  const auto bytes = encode_access_unit_header({0x11223344, 1, 0x0102030405060708});
  EXPECT_EQ(bytes[0], 0x44);
  EXPECT_EQ(bytes[8], 0x08);
  EXPECT_EQ(bytes[15], 0x01);
}

TEST(FrameDuration, IsOneFrameIn100NanosecondUnits) {
  EXPECT_EQ(frame_duration_100ns(30, 1), 333333);
  EXPECT_EQ(frame_duration_100ns(30000, 1001), 333666);
  EXPECT_EQ(frame_duration_100ns(0, 0), 10000000);
  EXPECT_EQ(frame_duration_100ns(1, 0xFFFFFFFF), 10000000LL * 0xFFFFFFFF);
}

}  // namespace
}  // namespace quorv::vcam
