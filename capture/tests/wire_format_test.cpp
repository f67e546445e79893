/*
 * Golden and round-trip tests for WireWriter and WireReader, covering 64- and 32-bit integers,
 * escaped lengths, flags, small bytes and byte strings. The helper `written` runs a lambda against
 * a writer over a fresh vector, so the tests compare exact bytes. They then read the same bytes
 * back and require the reader to stop exactly at the end of its input. Reader tests also feed in
 * forms the writer never produces, such as wider integer headers or other valid packings, along
 * with malformed input that must yield nullopt. The byte-string cases pin which packing the writer
 * picks for each value range and string length.
 */
#include "wgc_ipc/wire_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace quorv::wgc_ipc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns exactly what the lambda writes into an empty buffer, so an expected vector holds nothing
// but that encoding.
template <class Write>
Bytes written(Write write) {
  Bytes out;
  WireWriter writer(out);
  write(writer);
  return out;
}

// ---- Integers and lengths -------------------------------------------------------------------------------

struct IntegerCase {
  // The encoding starts with a header byte, and the value's bytes follow lowest first:
  // 0x0102030405060708 is written as 08 07 06 05 04 03 02 01 after its header.
  std::uint64_t value;
  Bytes encoded;
};

// Every width boundary: the last value of one width and the first of the next.
const IntegerCase kU64Cases[] = {
    {0, {0x06, 0x00}},
    {255, {0x06, 0xFF}},
    {256, {0x04, 0x00, 0x01}},
    {65535, {0x04, 0xFF, 0xFF}},
    {65536, {0x02, 0x00, 0x00, 0x01, 0x00}},
    {0xFFFFFFFFull, {0x02, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0x100000000ull, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
    {0x0102030405060708ull, {0x00, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    {std::numeric_limits<std::uint64_t>::max(), {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};

// The same value takes a different header here than in kU64Cases (255 is 04 FF here, 06 FF there),
// so the two readers cannot share one header table.
const IntegerCase kU32Cases[] = {
    {0, {0x04, 0x00}},
    {255, {0x04, 0xFF}},
    {256, {0x02, 0x00, 0x01}},
    {65535, {0x02, 0xFF, 0xFF}},
    {65536, {0x00, 0x00, 0x00, 0x01, 0x00}},
    {0x01020304, {0x00, 0x04, 0x03, 0x02, 0x01}},
    {0xFFFFFFFF, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
};

// A length below 255 is its own byte; 255 itself already needs the escape.
const IntegerCase kLengthCases[] = {
    {0, {0x00}},
    {1, {0x01}},
    {254, {0xFE}},
    {255, {0xFF, 0x06, 0xFF}},
    {256, {0xFF, 0x04, 0x00, 0x01}},
    {1000, {0xFF, 0x04, 0xE8, 0x03}},
    {65536, {0xFF, 0x02, 0x00, 0x00, 0x01, 0x00}},
    {0x100000000ull, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
};

// A wrong width shows up either as a byte mismatch on write or as leftover or missing bytes on
// read, which the at_end check catches.
TEST(WireIntegers, U64UsesTheNarrowestWidthAndReadsBack) {
  for (const auto& c : kU64Cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(written([&](WireWriter& w) { w.u64(c.value); }), c.encoded);
    WireReader reader(c.encoded);
    EXPECT_EQ(reader.u64(), c.value);
    EXPECT_TRUE(reader.at_end());
  }
}

TEST(WireIntegers, U32UsesItsOwnHeadersAndReadsBack) {
  for (const auto& c : kU32Cases) {
    SCOPED_TRACE(c.value);
    // Every value in kU32Cases fits 32 bits, so the cast keeps it unchanged.
    EXPECT_EQ(written([&](WireWriter& w) { w.u32(static_cast<std::uint32_t>(c.value)); }), c.encoded);
    WireReader reader(c.encoded);
    EXPECT_EQ(reader.u32(), c.value);
    EXPECT_TRUE(reader.at_end());
  }
}

// Past the escape byte 0xFF, the length follows in the same form as kU64Cases: 1000 becomes FF,
// then 04 E8 03, matching 1000 as a u64.
TEST(WireIntegers, LengthEscapesFrom255AndReadsBack) {
  for (const auto& c : kLengthCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(written([&](WireWriter& w) { w.length(c.value); }), c.encoded);
    WireReader reader(c.encoded);
    EXPECT_EQ(reader.length(), c.value);
    EXPECT_TRUE(reader.at_end());
  }
}

// Peers are told to send the narrowest form, but a wider one still carries an unambiguous value.
TEST(WireIntegers, ReaderAcceptsWiderThanNeededHeaders) {
  // The same value in each wider form: 5 in two, four and eight value bytes, and 65535 padded to
  // eight.
  const IntegerCase u64_cases[] = {
      {5, {0x04, 0x05, 0x00}},
      {5, {0x02, 0x05, 0x00, 0x00, 0x00}},
      {5, {0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {65535, {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : u64_cases) {
    WireReader reader(c.encoded);
    EXPECT_EQ(reader.u64(), c.value) << testing::PrintToString(c.encoded);
    EXPECT_TRUE(reader.at_end());
  }
  const IntegerCase u32_cases[] = {
      {5, {0x02, 0x05, 0x00}},
      {5, {0x00, 0x05, 0x00, 0x00, 0x00}},
      {300, {0x00, 0x2C, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : u32_cases) {
    WireReader reader(c.encoded);
    EXPECT_EQ(reader.u32(), c.value) << testing::PrintToString(c.encoded);
    EXPECT_TRUE(reader.at_end());
  }
  // A length below 255 written after the escape is still accepted and reads as 5.
  const Bytes short_length_in_long_form = {0xFF, 0x06, 0x05};
  EXPECT_EQ(WireReader(short_length_in_long_form).length(), 5u);
}

TEST(WireIntegers, ReaderRejectsUnknownHeadersAndTruncatedValues) {
  // Rejected inputs: empty input, header bytes that name no width, and known headers followed by
  // too few bytes. The last entry has the widest header but only seven of its eight value bytes.
  const Bytes bad_u64[] = {
      {},
      {0x01, 0x00},
      {0x03, 0x00, 0x00},
      {0x05, 0x00},
      {0x07, 0x00},
      {0x08, 0x00},
      {0xFF, 0x00},
      {0x06},
      {0x04, 0x00},
      {0x02, 0x00, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
  };
  for (const auto& encoded : bad_u64) {
    EXPECT_EQ(WireReader(encoded).u64(), std::nullopt) << testing::PrintToString(encoded);
  }
  // 0x06 is a width only for 64-bit integers.
  const Bytes bad_u32[] = {
      {}, {0x06, 0x05}, {0x01, 0x00}, {0x03, 0x00, 0x00}, {0x04}, {0x02, 0x00}, {0x00, 0x00, 0x00, 0x00},
  };
  for (const auto& encoded : bad_u32) {
    EXPECT_EQ(WireReader(encoded).u32(), std::nullopt) << testing::PrintToString(encoded);
  }
  // The escape with nothing after it, the escape before a truncated 1000, and the escape before a
  // header that names no width.
  const Bytes bad_lengths[] = {{}, {0xFF}, {0xFF, 0x04, 0xE8}, {0xFF, 0x05, 0x00}};
  for (const auto& encoded : bad_lengths) {
    EXPECT_EQ(WireReader(encoded).length(), std::nullopt) << testing::PrintToString(encoded);
  }
}

// Each flag is one byte. The byte 0x02 reads as nullopt, and so does the read after it.
TEST(WireFlags, OnlyZeroAndOneAreFlags) {
  EXPECT_EQ(written([](WireWriter& w) {
              w.flag(false);
              w.flag(true);
            }),
            (Bytes{0x00, 0x01}));
  Bytes values = {0x00, 0x01, 0x02};
  WireReader reader(values);
  EXPECT_EQ(reader.flag(), false);
  EXPECT_EQ(reader.flag(), true);
  EXPECT_EQ(reader.flag(), std::nullopt);
  EXPECT_EQ(reader.flag(), std::nullopt);
}

// ---- Byte strings ---------------------------------------------------------------------------------------

struct ByteStringCase {
  const char* name;
  Bytes value;
  Bytes encoded;  // length and body
};

// Test names and failure messages show the case by its name instead of its bytes.
void PrintTo(const ByteStringCase& each, std::ostream* out) {
  *out << each.name;
}

// Strings of up to two bytes are copied after their length with no packing header. From three
// bytes on, the body starts with a packing header byte, and 0x00 means a straight copy.
const ByteStringCase kByteStringCases[] = {
    {"Empty", {}, {0x00}},
    {"OneByteRaw", {0xAB}, {0x01, 0xAB}},
    {"TwoBytesRaw", {0x00, 0x01}, {0x02, 0x00, 0x01}},
    {"AllZerosPackBits", {0x00, 0x00, 0x00}, {0x03, 0x0A, 0x00}},
    {"ZeroOneZeroPackBits", {0x00, 0x01, 0x00}, {0x03, 0x0A, 0x02}},
    {"Plain0", {0x10, 0x00, 0x20}, {0x03, 0x00, 0x10, 0x00, 0x20}},
    {"Plain1Nibbles", {0x0F, 0x01, 0x02}, {0x03, 0x02, 0x1F, 0x02}},
    {"Plain2Base6", {0x05, 0x04, 0x03, 0x02}, {0x04, 0x04, 0x89, 0x02}},
    {"Plain3TwoBits", {0x03, 0x02, 0x01, 0x00, 0x03}, {0x05, 0x06, 0x1B, 0x03}},
    {"Plain4Base3", {0x02, 0x01, 0x00, 0x02, 0x01, 0x02}, {0x06, 0x08, 0x8C, 0x02}},
    {"Plain5Bits", {0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}, {0x09, 0x0A, 0x0D, 0x01}},
    {"Offset1Nibbles", {0x20, 0x2F, 0x25, 0x21, 0x20, 0x2A}, {0x06, 0x01, 0x20, 0xF0, 0x15, 0xA0}},
    {"Offset2Base6", {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}, {0x06, 0x03, 0x10, 0x4E, 0xCF}},
    {"Offset2Base6PartialGroup",
     {0x80, 0x84, 0x82, 0x81, 0x83, 0x80, 0x84},
     {0x07, 0x03, 0x80, 0x60, 0x13, 0x04}},
    {"Offset3TwoBits", {0xF0, 0xF3, 0xF1, 0xF2, 0xF0, 0xF3}, {0x06, 0x05, 0xF0, 0x9C, 0x0C}},
    {"Offset4Base3", {0x41, 0x43, 0x42, 0x41, 0x43, 0x42}, {0x06, 0x07, 0x41, 0xB1, 0x01}},
    {"Offset5Bits", {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFE, 0xFE, 0xFE, 0xFF}, {0x09, 0x09, 0xFE, 0x0D, 0x01}},
    {"Offset5ConstantRun", {0x77, 0x77, 0x77, 0x77, 0x77, 0x77}, {0x06, 0x09, 0x77, 0x00}},
    // The offset form also wins over a plain packing that is not a straight copy.
    {"OffsetBeatsPlain2", {0x04, 0x05, 0x04, 0x05, 0x04, 0x05}, {0x06, 0x09, 0x04, 0x2A}},
    {"EqualPackingsStayPlain", {0x00, 0x01, 0x00, 0x01, 0x00, 0x01}, {0x06, 0x0A, 0x2A}},
    // Fewer than six bytes never use the offset form, however small their range.
    {"FiveBytesStayPlain", {0x10, 0x11, 0x12, 0x13, 0x14}, {0x05, 0x00, 0x10, 0x11, 0x12, 0x13, 0x14}},
    {"ThreeBytesStayPlain", {0xFE, 0xFF, 0xFE}, {0x03, 0x00, 0xFE, 0xFF, 0xFE}},
    // The extremes must come from the whole string, not from the first bytes.
    {"LargerValueAtTheEndWidensPacking",
     {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02},
     {0x08, 0x08, 0x1E, 0x13}},
    {"RangeOf16ReachedAtLastByte",
     {0x28, 0x20, 0x2F, 0x27, 0x21, 0x1F},
     {0x06, 0x00, 0x28, 0x20, 0x2F, 0x27, 0x21, 0x1F}},
};

class ByteStringGolden : public testing::TestWithParam<ByteStringCase> {};

// The writer must pick exactly this packing, not merely one that decodes to the same value.
TEST_P(ByteStringGolden, EncodesExactly) {
  EXPECT_EQ(written([](WireWriter& w) { w.byte_string(GetParam().value); }), GetParam().encoded);
}

// Reading the golden bytes gives the value back and consumes the whole encoding.
TEST_P(ByteStringGolden, DecodesBack) {
  WireReader reader(GetParam().encoded);
  EXPECT_EQ(reader.byte_string(), GetParam().value);
  EXPECT_TRUE(reader.at_end());
}

// Each case's name becomes its parameterized test name.
INSTANTIATE_TEST_SUITE_P(Packings, ByteStringGolden, testing::ValuesIn(kByteStringCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The random bytes are pinned to 0x00 first and 0xFF last, so every string spans all 256 values
// and the writer has nothing narrower to pack into.
Bytes full_range_bytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  bytes.front() = 0x00;
  bytes.back() = 0xFF;
  return bytes;
}

TEST(WireByteString, LongStringsCarryAnEscapedLengthAndAStraightCopy) {
  // 254 is the longest length that fits a single byte; 255 and above take the escape. 70000 also
  // needs a wider length header than 1000 does.
  for (std::size_t count : {254u, 255u, 1000u, 70000u}) {
    SCOPED_TRACE(count);
    const Bytes value = full_range_bytes(count, static_cast<std::uint32_t>(count));
    // The expected length comes from length() itself, so this test checks only that the body is a
    // straight copy.
    Bytes expected = written([&](WireWriter& w) { w.length(count); });
    // The straight-copy header, as in the Plain0 case, followed by the bytes unchanged.
    expected.push_back(0x00);
    expected.insert(expected.end(), value.begin(), value.end());
    EXPECT_EQ(written([&](WireWriter& w) { w.byte_string(value); }), expected);
  }
}

// Every length from nothing to a few packing groups, in every value range that selects a different
// packing, plain and offset. A field written after each string must still be found where it belongs.
TEST(WireByteString, RoundTripsEveryLengthAndValueRange) {
  struct Range {
    std::uint8_t low;
    std::uint8_t high;
  };
  // The ranges reach every packing: ranges starting at 0 for the plain forms, shifted ranges such
  // as 0x10..0x15 for the offset forms, and 0x20..0x30 and 0..255 where only a copy fits.
  const Range ranges[] = {{0, 0},       {0, 1},       {0, 2},       {0, 3},       {0, 5},       {0, 15},
                          {0, 255},     {1, 1},       {4, 5},       {0x10, 0x15}, {0x40, 0x4F}, {0x80, 0x82},
                          {0xF0, 0xF3}, {0xFE, 0xFF}, {0xFF, 0xFF}, {0x20, 0x30}, {6, 15},      {100, 103}};
  std::mt19937 random(1234);
  for (const Range& range : ranges) {
    // The same generator is shared across all ranges, so the cases are fixed by the seed 1234 and
    // repeat identically from run to run.
    std::uniform_int_distribution<unsigned> pick(range.low, range.high);
    for (std::size_t length = 0; length <= 20; ++length) {
      SCOPED_TRACE(testing::Message() << "range " << unsigned{range.low} << ".." << unsigned{range.high}
                                      << " length " << length);
      Bytes value(length);
      for (auto& b : value) b = static_cast<std::uint8_t>(pick(random));
      // Putting the range's high at the front and its low at the end makes every string of two or
      // more bytes span its full range, with an extreme at each end. A writer that looks at only
      // part of the string would then pick a packing too narrow. Strings of zero or one byte are
      // left as drawn.
      if (length >= 2) {
        value.front() = range.high;
        value.back() = range.low;
      }
      const Bytes encoded = written([&](WireWriter& w) {
        w.byte_string(value);
        // A trailer byte after the string: reading it back as 0xA5 shows that the reader ended the
        // string exactly where the writer did.
        w.small_byte(0xA5);
      });
      WireReader reader(encoded);
      EXPECT_EQ(reader.byte_string(), value);
      EXPECT_EQ(reader.small_byte(), 0xA5);
      EXPECT_TRUE(reader.at_end());
    }
  }
}

// A body the writer would have packed differently is still read as written.
TEST(WireByteString, ReaderAcceptsAnyValidPacking) {
  // Each encoding differs from what the writer would produce: a copy instead of a packing, a wider
  // packing than needed, the offset form on three bytes, and an escaped length below 255.
  const ByteStringCase cases[] = {
      {"PlainCopyOfSmallValues", {0x00, 0x01, 0x00}, {0x03, 0x00, 0x00, 0x01, 0x00}},
      {"NibblesForBits", {0x01, 0x00, 0x01}, {0x03, 0x02, 0x01, 0x01}},
      {"OffsetOnShortString", {0x10, 0x11, 0x12}, {0x03, 0x01, 0x10, 0x10, 0x02}},
      {"LengthInLongForm", {0x00, 0x01, 0x00}, {0xFF, 0x06, 0x03, 0x0A, 0x02}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WireReader reader(c.encoded);
    EXPECT_EQ(reader.byte_string(), c.value);
    EXPECT_TRUE(reader.at_end());
  }
}

TEST(WireByteString, ReaderRejectsMalformedBodies) {
  struct Case {
    const char* name;
    Bytes encoded;
  };
  // Each body breaks one rule: a missing or truncated length, a missing or unknown packing header,
  // too few body bytes for the packing, offset values past a byte, group bytes above the group's
  // limit, or a length larger than the remaining input could carry.
  const Case cases[] = {
      {"MissingLength", {}},
      {"TruncatedLongLength", {0xFF, 0x04, 0xE8}},
      {"TruncatedRawBody", {0x02, 0xAB}},
      {"MissingPackingHeader", {0x03}},
      {"UnknownPackingHeader", {0x03, 0x0B, 0x00}},
      {"PackingHeaderFF", {0x03, 0xFF, 0x00, 0x00, 0x00}},
      {"TruncatedCopy", {0x05, 0x00, 0x01, 0x02}},
      {"TruncatedPackedBits", {0x09, 0x0A, 0x0D}},
      {"OffsetWithoutMinimum", {0x06, 0x09}},
      {"OffsetWithoutValues", {0x06, 0x09, 0x77}},
      // 0xF8 + 15 does not fit a byte.
      {"OffsetValueOverflowsByte", {0x06, 0x01, 0xF8, 0xFF, 0x00, 0x00}},
      // 216 = 6^3 and 243 = 3^5: more than the group's values can hold.
      {"Base6ByteTooLarge", {0x03, 0x04, 0xD8}},
      {"Base3ByteTooLarge", {0x05, 0x08, 0xF3}},
      // A length that no remaining bytes could carry, even eight to a byte.
      {"LengthBeyondPayload", {0xFF, 0x02, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x00}},
      {"HugeLength", {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
  };
  // Any of these must yield nullopt rather than a partial string.
  for (const auto& c : cases) {
    EXPECT_EQ(WireReader(c.encoded).byte_string(), std::nullopt) << c.name;
  }
}

}  // namespace
}  // namespace quorv::wgc_ipc
