#include "windows_virtual_camera_source/shared_config.h"

#include "static_config_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quorv::vcam {
namespace {

using test::Block;
using test::make_block;
using test::put_format;
using test::put_u32;

constexpr CameraFormat k1080p30{1920, 1080, 30, 1};
constexpr CameraFormat k720p30{1280, 720, 30, 1};
constexpr CameraFormat k480p15{640, 480, 15, 1};

std::vector<CameraFormat> all_entries_distinct() {
  std::vector<CameraFormat> entries;
  for (std::uint32_t i = 0; i < kMaxFormatCount; ++i) entries.push_back({160 + 16 * i, 120 + 8 * i, 30, 1});
  return entries;
}

struct ReadCase {
  std::string name;
  Block block;
  std::expected<std::vector<CameraFormat>, std::string> expected;
};

std::vector<ReadCase> read_cases() {
  std::vector<ReadCase> cases;
  cases.push_back({"current_then_two_entries", make_block(k1080p30, {k720p30, k480p15}),
                   std::vector{k1080p30, k720p30, k480p15}});
  cases.push_back({"entries_beyond_count_ignored", make_block(k1080p30, {k720p30, k480p15}, 1),
                   std::vector{k1080p30, k720p30}});

  auto entries = all_entries_distinct();
  std::vector<CameraFormat> current_and_64{k1080p30};
  current_and_64.insert(current_and_64.end(), entries.begin(), entries.end());
  cases.push_back({"count_above_64_counts_as_64", make_block(k1080p30, entries, 200), current_and_64});

  cases.push_back({"zero_sized_current_and_entries_skipped",
                   make_block({0, 1080, 30, 1}, {{1280, 0, 30, 1}, k720p30, {0, 0, 0, 0}}),
                   std::vector{k720p30}});
  cases.push_back({"zero_rates_become_one_and_repeats_skipped",
                   make_block(k720p30, {{1280, 720, 30, 0}, k480p15, {640, 480, 15, 1}, {320, 240, 0, 0}}),
                   std::vector{k720p30, k480p15, CameraFormat{320, 240, 1, 1}}});
  cases.push_back({"nothing_offered", make_block({}, {}), std::vector<CameraFormat>{}});

  // A valid block but for the header fields given, so each case shows which check speaks first.
  const Block valid = make_block(k1080p30, {k720p30});
  const auto with = [&valid](std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields) {
    Block block = valid;
    for (const auto& [offset, value] : fields) put_u32(block, offset, value);
    return block;
  };
  const auto fails = [](std::string message) { return std::unexpected(std::move(message)); };
  cases.push_back({"wrong_magic", with({{0, 0x0BADF00D}}),
                   fails("invalid redirected camera static config magic: 0xbadf00d")});
  cases.push_back(
      {"wrong_version", with({{4, 3}}), fails("unsupported redirected camera static config version: 3")});
  cases.push_back({"magic_before_version", with({{4, 3}, {0, 0}}),
                   fails("invalid redirected camera static config magic: 0x0")});
  cases.push_back({"zero_height", with({{12, 0}}), fails("invalid redirected camera dimensions: 1920x0")});
  cases.push_back({"zero_width", with({{8, 0}}), fails("invalid redirected camera dimensions: 0x1080")});
  cases.push_back({"truncated", Block(valid.begin(), valid.end() - 1),
                   fails("redirected camera static config too short: 1071 bytes, expected 1072")});
  cases.push_back(
      {"empty", Block{}, fails("redirected camera static config too short: 0 bytes, expected 1072")});
  return cases;
}

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadOfferedFormats : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadOfferedFormats, GivesTheOffersOrTheFirstHeaderFault) {
  const ReadCase& c = GetParam();
  const auto result = read_offered_formats(c.block);
  if (c.expected) {
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(*result, *c.expected);
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().chain(), c.expected.error());
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ReadOfferedFormats, testing::ValuesIn(read_cases()),
                         [](const testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

TEST(EncodeCurrentFormat, LittleEndianWithRatesRaisedToOne) {
  std::array<std::uint8_t, kCameraFormatSize> out{};
  encode_current_format({0x00000780, 0x01020304, 0, 0}, out);
  EXPECT_EQ(out,
            (std::array<std::uint8_t, kCameraFormatSize>{0x80, 0x07, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x01,
                                                         0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
  encode_current_format({1280, 720, 60000, 1001}, out);
  EXPECT_EQ(out,
            (std::array<std::uint8_t, kCameraFormatSize>{0x00, 0x05, 0x00, 0x00, 0xD0, 0x02, 0x00, 0x00, 0x60,
                                                         0xEA, 0x00, 0x00, 0xE9, 0x03, 0x00, 0x00}));
}

TEST(WriteCurrentFormat, ChangesOnlyBytes32To47AndReadsBackFirst) {
  const Block original = make_block(k1080p30, {k720p30, k480p15});
  Block block = original;
  ASSERT_TRUE(write_current_format(block, {640, 360, 0, 0}));

  Block expected = original;
  put_format(expected, kCurrentFormatOffset, {640, 360, 1, 1});
  EXPECT_EQ(block, expected);

  const auto offers = read_offered_formats(block);
  ASSERT_TRUE(offers);
  EXPECT_EQ(offers->front(), (CameraFormat{640, 360, 1, 1}));
}

TEST(WriteCurrentFormat, WritesNothingIntoABlockThatDoesNotValidate) {
  Block block = make_block(k1080p30, {k720p30});
  put_u32(block, 4, 3);
  const Block before = block;
  const auto written = write_current_format(block, k720p30);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().chain(), "unsupported redirected camera static config version: 3");
  EXPECT_EQ(block, before);

  Block short_block(kStaticCameraConfigSize - 1, 0);
  EXPECT_FALSE(write_current_format(short_block, k720p30));
  EXPECT_EQ(short_block, Block(kStaticCameraConfigSize - 1, 0));
}

}  // namespace
}  // namespace quorv::vcam
