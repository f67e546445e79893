/*
 * Checks the camera format parser against a table of accepted and refused texts. It also checks
 * the error for one bad item inside a list, and a round trip through camera_format_text. Each
 * table row runs as its own parameterised test. A row with no expected formats must be refused.
 */
#include "camera_format_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::tools {
namespace {

using vcam::CameraFormat;

struct ListCase {
  const char* text;
  std::vector<CameraFormat> formats;  // empty: the text is refused
};

// The refused rows cover missing parts, zeros, signs, a leading space, an upper-case X, a width
// one past the uint32 range, and empty items in a list.
const ListCase kListCases[] = {
    {"1280x720@30", {{1280, 720, 30, 1}}},
    {"640x360@30/1", {{640, 360, 30, 1}}},
    {"1280x720@30,640x360@30/1", {{1280, 720, 30, 1}, {640, 360, 30, 1}}},
    {"1920x1080@60000/1001,1366x768@15", {{1920, 1080, 60000, 1001}, {1366, 768, 15, 1}}},
    {"", {}},
    {"1280x720", {}},
    {"1280x720@", {}},
    {"1280x720@30/", {}},
    {"1280x720@/1", {}},
    {"1280x@30", {}},
    {"x720@30", {}},
    {"0x720@30", {}},
    {"1280x0@30", {}},
    {"1280x720@0", {}},
    {"1280x720@30/0", {}},
    {"1280x720@30/1/2", {}},
    {"1280x720x3@30", {}},
    {"1280X720@30", {}},
    {"-1280x720@30", {}},
    {"+1280x720@30", {}},
    {" 1280x720@30", {}},
    {"4294967296x720@30", {}},
    {"1280x720@30,", {}},
    {",1280x720@30", {}},
    {"1280x720@30,,640x360@30", {}},
};

class CameraFormatList : public testing::TestWithParam<ListCase> {};

TEST_P(CameraFormatList, ParsesEveryItemOrNamesTheBadOne) {
  const ListCase& c = GetParam();
  const auto parsed = parse_camera_format_list(c.text);
  if (c.formats.empty()) {
    ASSERT_FALSE(parsed);
    // Only the start and end of the message are checked, because the quoted part differs per row.
    // For "1280x720@30," the quoted part is the empty last item.
    EXPECT_TRUE(parsed.error().message().starts_with("invalid camera format '")) << parsed.error().message();
    EXPECT_TRUE(parsed.error().message().ends_with(
        "' (expected WIDTHxHEIGHT@RATE or WIDTHxHEIGHT@NUM/DEN, each above 0)"));
  } else {
    ASSERT_TRUE(parsed) << parsed.error().chain();
    EXPECT_EQ(*parsed, c.formats);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, CameraFormatList, testing::ValuesIn(kListCases));

TEST(CameraFormatText, TheRefusedItemIsQuotedAlone) {
  // The middle item fails, so the message quotes "640x360@abc" alone, not the whole list, and the
  // third item is never parsed.
  const auto parsed = parse_camera_format_list("1280x720@30,640x360@abc,320x240@15");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(),
            "invalid camera format '640x360@abc' (expected WIDTHxHEIGHT@RATE or WIDTHxHEIGHT@NUM/DEN, each "
            "above 0)");
}

TEST(CameraFormatText, WritesTheDenominatorAlwaysAndReadsBack) {
  for (const CameraFormat format : {CameraFormat{640, 360, 30, 1}, CameraFormat{1920, 1080, 60000, 1001}}) {
    const std::string text = camera_format_text(format);
    EXPECT_EQ(parse_camera_format(text), format) << text;
  }
  EXPECT_EQ(camera_format_text({640, 360, 30, 1}), "640x360@30/1");
}

}  // namespace
}  // namespace quorv::tools
