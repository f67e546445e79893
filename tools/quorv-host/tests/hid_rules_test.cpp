#include "hid_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace quorv::host {
namespace {

using enum HidOperationType;

TEST(HidRules, ReadEveryTypeWithItsStatusAndBytes) {
  const auto rules = parse_hid_rules(
      "# answers\nget-feature 3 ok 03 0a 00\nset-feature 3 0xC00000BB\n\nwrite 0x02 ok\nget-input 255 "
      "0xc0000001 ff\n");
  ASSERT_TRUE(rules) << rules.error().chain();
  EXPECT_EQ(*rules,
            (std::vector<HidRule>{{GetFeature, 3, {0, {0x03, 0x0A, 0x00}}},
                                  {SetFeature, 3, {static_cast<std::int32_t>(0xC00000BB), {}}},
                                  {WriteReport, 2, {0, {}}},
                                  {GetInputReport, 255, {static_cast<std::int32_t>(0xC0000001), {0xFF}}}}));
}

struct Answered {
  const char* name;
  HidOperationType type;
  std::uint8_t report_id;
  std::uint32_t asked;
  HidAnswer answer;
};

class HidAnswers : public ::testing::TestWithParam<Answered> {};

// The rule's answer as written (the driver cuts or fills it to the size asked), else success with zeros.
TEST_P(HidAnswers, ComeFromTheirRuleOrAreZeros) {
  const auto rules = parse_hid_rules("get-feature 3 ok 03 0a\nwrite 2 0xC00000BB\n");
  ASSERT_TRUE(rules) << rules.error().chain();
  EXPECT_EQ(answer_for(*rules, GetParam().type, GetParam().report_id, GetParam().asked), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, HidAnswers,
    ::testing::Values(Answered{"RuleAsWritten", GetFeature, 3, 5, {0, {0x03, 0x0A}}},
                      Answered{"OtherReportIdIsZeros", GetFeature, 4, 3, {0, {0, 0, 0}}},
                      Answered{"OtherTypeIsZeros", GetInputReport, 3, 2, {0, {0, 0}}},
                      Answered{"FailingRule", WriteReport, 2, 3, {static_cast<std::int32_t>(0xC00000BB), {}}},
                      Answered{"SetWithoutRuleSucceeds", SetFeature, 3, 5, {0, {}}}),
    [](const auto& each) { return std::string(each.param.name); });

struct BadRules {
  const char* name;
  const char* rules;
  const char* message;
};

class BadHidRules : public ::testing::TestWithParam<BadRules> {};

TEST_P(BadHidRules, AreRefusedNamingTheLine) {
  const auto rules = parse_hid_rules(GetParam().rules);
  ASSERT_FALSE(rules);
  EXPECT_EQ(rules.error().chain(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BadHidRules,
    ::testing::Values(
        BadRules{"TooShort", "get-feature 3", "line 1: expected 'TYPE REPORT_ID STATUS [BYTES]'"},
        BadRules{"UnknownType", "reset 3 ok",
                 "line 1: unknown type 'reset' (expected get-feature, set-feature, write or get-input)"},
        BadRules{"ReportIdBeyondAByte", "write 256 ok", "line 1: invalid report ID '256' (0 to 255)"},
        BadRules{"StatusInDecimal", "write 2 5",
                 "line 1: invalid status '5' (expected ok or an NTSTATUS like 0xC00000BB)"},
        BadRules{"StatusBeyond32Bits", "write 2 0x100000000",
                 "line 1: invalid status '0x100000000' (expected ok or an NTSTATUS like 0xC00000BB)"},
        BadRules{"BytesForASet", "set-feature 3 ok 03", "line 1: set-feature answers with a status alone"},
        BadRules{"BadBytes", "get-input 1 ok 0x01",
                 "line 1: invalid bytes '0x01' (expected hex pairs like 0a ff)"},
        BadRules{"SameRuleTwice", "# c\nget-feature 3 ok\nget-feature 0x03 ok 01",
                 "line 3: get-feature 3 has a rule already"}),
    [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace quorv::host
