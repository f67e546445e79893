#include "hid_script.h"

#include <gtest/gtest.h>

#include <string>

namespace quorv::host {
namespace {

TEST(HidScript, ReadsReportsInOrderSkippingCommentsAndEmptyLines) {
  const auto events =
      parse_hid_script("# mouse\n\nat 0ms 01 00 05 fb 00\r\n  at\t20ms 0100 00ff00\nat 20ms 7F\n");
  ASSERT_TRUE(events) << events.error().chain();
  EXPECT_EQ(*events,
            (std::vector<HidInputEvent>{
                {0, {0x01, 0x00, 0x05, 0xFB, 0x00}}, {20, {0x01, 0x00, 0x00, 0xFF, 0x00}}, {20, {0x7F}}}));
}

struct BadScript {
  const char* name;
  const char* script;
  const char* message;
};

class BadHidScripts : public ::testing::TestWithParam<BadScript> {};

TEST_P(BadHidScripts, AreRefusedNamingTheLine) {
  const auto events = parse_hid_script(GetParam().script);
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().chain(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, BadHidScripts,
    ::testing::Values(
        BadScript{"NoBytes", "at 10ms", "line 1: expected 'at MSms BYTES'"},
        BadScript{"WrongKeyword", "when 10ms 01", "line 1: expected 'at MSms BYTES'"},
        BadScript{"TimeWithoutUnit", "at 10 01",
                  "line 1: invalid time '10' (expected milliseconds like 100ms)"},
        BadScript{"NegativeTime", "at -1ms 01",
                  "line 1: invalid time '-1ms' (expected milliseconds like 100ms)"},
        BadScript{"HalfAByte", "at 0ms 01 5", "line 1: invalid bytes '5' (expected hex pairs like 0a ff)"},
        BadScript{"NotHex", "at 0ms 0g", "line 1: invalid bytes '0g' (expected hex pairs like 0a ff)"},
        BadScript{"LaterLineCounted", "# c\n\nat 0ms 01\nat 5ms xx",
                  "line 4: invalid bytes 'xx' (expected hex pairs like 0a ff)"},
        BadScript{"TimeGoingBack", "at 20ms 01\nat 10ms 02",
                  "line 2: 10ms comes before the 20ms of an earlier line"}),
    [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace quorv::host
