#include "h264_access_units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quorv::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A NAL unit behind a four-byte start code: its header byte (nal_ref_idc 3) and a payload.
Bytes nal(std::uint8_t type, Bytes payload = {0x42}) {
  Bytes bytes = {0, 0, 0, 1, static_cast<std::uint8_t>(0x60 | type)};
  for (const std::uint8_t byte : payload) bytes.push_back(byte);
  return bytes;
}

// A slice: its first payload bit 1 codes first_mb_in_slice 0 (ue(v) "1"), 0 a later slice of the picture.
Bytes slice(std::uint8_t type, bool first_of_picture) {
  return nal(type, {static_cast<std::uint8_t>(first_of_picture ? 0x88 : 0x20), 0x11});
}
Bytes idr(bool first = true) {
  return slice(5, first);
}
Bytes non_idr(bool first = true) {
  return slice(1, first);
}
Bytes sps() {
  return nal(7, {0x42, 0xC0, 0x1E});
}
Bytes pps() {
  return nal(8, {0xCE, 0x3C});
}
Bytes aud() {
  return nal(9, {0xF0});
}
Bytes sei() {
  return nal(6, {0x05, 0x01, 0x00, 0x80});
}
Bytes end_of_sequence() {
  return nal(10, {});
}

struct Case {
  const char* name;
  std::vector<Bytes> units;                        // the stream's pieces in order
  std::vector<std::vector<std::size_t>> grouping;  // the pieces of each expected access unit
  std::vector<bool> keyframes;                     // per expected access unit
};

const Case kCases[] = {
    {"ParameterSetsStartTheNextUnit",
     {sps(), pps(), idr(), sps(), pps(), non_idr()},
     {{0, 1, 2}, {3, 4, 5}},
     {true, false}},
    {"FirstSliceOfAPictureStartsTheNextUnit",
     {sps(), pps(), idr(), non_idr(), non_idr()},
     {{0, 1, 2}, {3}, {4}},
     {true, false, false}},
    {"LaterSlicesStayWithTheirPicture",
     {sps(), pps(), idr(true), idr(false), idr(false), non_idr(true), non_idr(false)},
     {{0, 1, 2, 3, 4}, {5, 6}},
     {true, false}},
    {"DelimiterAndSeiStartTheNextUnit",
     {aud(), sps(), pps(), sei(), idr(), aud(), non_idr(), sei(), non_idr()},
     {{0, 1, 2, 3, 4}, {5, 6}, {7, 8}},
     {true, false, false}},
    {"EndOfSequenceStaysWithTheUnitBeforeIt",
     {sps(), pps(), idr(), end_of_sequence(), sps(), pps(), idr()},
     {{0, 1, 2, 3}, {4, 5, 6}},
     {true, true}},
    {"AStreamStartingWithoutAKeyframe",
     {non_idr(), non_idr(), sps(), pps(), idr()},
     {{0}, {1}, {2, 3, 4}},
     {false, false, true}},
    {"ParameterSetsAloneAreOneUnit", {sps(), pps()}, {{0, 1}}, {false}},
    {"NoStartCode", {Bytes{0x12, 0x34, 0x56}}, {}, {}},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SplitAccessUnits : public ::testing::TestWithParam<Case> {};

TEST_P(SplitAccessUnits, CutsWhereAPictureBegins) {
  const Case& c = GetParam();
  Bytes stream;
  std::vector<std::size_t> offsets;
  for (const Bytes& unit : c.units) {
    offsets.push_back(stream.size());
    for (const std::uint8_t byte : unit) stream.push_back(byte);
  }
  offsets.push_back(stream.size());

  std::vector<AccessUnitBounds> expected;
  for (std::size_t i = 0; i < c.grouping.size(); ++i) {
    const std::size_t begin = offsets[c.grouping[i].front()];
    const std::size_t end = offsets[c.grouping[i].back() + 1];
    expected.push_back({begin, end - begin, c.keyframes[i]});
  }
  EXPECT_EQ(split_access_units(stream), expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, SplitAccessUnits, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SplitAccessUnitsBytes, StartCodesOfThreeBytesAndLeadingBytes) {
  // Three-byte start codes, trailing zeros that belong to the next start code, and bytes before the first
  // start code that belong to no unit.
  const Bytes stream = {0xAA, 0xBB, 0,    0, 1, 0x67, 0x42, 0, 0,    1,    0x68, 0xCE, 0, 0,    1,
                        0x65, 0x88, 0x11, 0, 0, 0,    0,    1, 0x41, 0x88, 0,    0,    1, 0x41, 0x9A};
  const std::vector<AccessUnitBounds> expected = {{2, 16, true}, {18, 7, false}, {25, 5, false}};
  EXPECT_EQ(split_access_units(stream), expected);
}

TEST(SplitAccessUnitsBytes, ATruncatedUnitEndsTheStream) {
  // A start code at the very end has no header byte; it stays with the unit before it.
  Bytes stream = idr();
  for (const std::uint8_t byte : Bytes{0, 0, 1}) stream.push_back(byte);
  const std::vector<AccessUnitBounds> expected = {{0, stream.size(), true}};
  EXPECT_EQ(split_access_units(stream), expected);
  EXPECT_TRUE(split_access_units({}).empty());
}

}  // namespace
}  // namespace quorv::tools
