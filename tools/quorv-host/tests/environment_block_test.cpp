#include "environment_block.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorv::host {
namespace {

// A block's strings, without their terminators; the block must end with an empty one.
std::vector<std::string> strings_of(const std::vector<WCHAR>& block) {
  std::vector<std::string> strings;
  std::size_t at = 0;
  while (at < block.size() && block[at] != 0) {
    const WideString entry(block.data() + at);
    strings.push_back(*to_utf8(entry));
    at += entry.size() + 1;
  }
  EXPECT_EQ(at + 1, block.size()) << "the block must end right after its terminating empty string";
  return strings;
}

struct MergeCase {
  const char* name;
  std::vector<std::string> current;
  std::vector<EnvironmentSetting> settings;
  std::vector<std::string> merged;
};

void PrintTo(const MergeCase& c, std::ostream* out) {
  *out << c.name;
}

class EnvironmentMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(EnvironmentMerge, AppliesTheSettingsToTheCurrentEnvironment) {
  std::vector<WideString> current;
  for (const auto& entry : GetParam().current) current.push_back(*to_wide(entry));
  auto block = merge_environment(current, GetParam().settings);
  ASSERT_TRUE(block) << block.error().chain();
  EXPECT_EQ(strings_of(*block), GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EnvironmentMerge,
    ::testing::Values(
        MergeCase{"AddsSorted",
                  {"PATH=C:\\bin", "TEMP=C:\\t"},
                  {{"QUORV_WINDOWS_ENCODER", "software"}},
                  {"PATH=C:\\bin", "QUORV_WINDOWS_ENCODER=software", "TEMP=C:\\t"}},
        // Windows compares names without regard to case, so the setting replaces the variable.
        MergeCase{"ReplacesWhateverTheCase",
                  {"Path=C:\\bin", "WINSIM_WORLD=old.json"},
                  {{"PATH", "D:\\bin"}, {"winsim_world", "new.json"}},
                  {"PATH=D:\\bin", "winsim_world=new.json"}},
        MergeCase{"LaterSettingWins", {}, {{"A", "1"}, {"A", "2"}}, {"A=2"}},
        MergeCase{"EmptyValueStaysSet", {"A=1"}, {{"A", ""}}, {"A="}},
        // Per-drive folders keep their leading '=' and are not mistaken for a variable named "".
        MergeCase{"DriveFoldersStay", {"=C:=C:\\work", "B=2"}, {{"C", "3"}}, {"=C:=C:\\work", "B=2", "C=3"}},
        MergeCase{"UnicodeValue", {}, {{"NOTE", "caf\xC3\xA9"}}, {"NOTE=caf\xC3\xA9"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(EnvironmentBlock, AnEmptyEnvironmentIsTwoTerminators) {
  auto block = merge_environment({}, {});
  ASSERT_TRUE(block);
  EXPECT_EQ(*block, (std::vector<WCHAR>{0, 0}));
}

TEST(EnvironmentBlock, StartsFromThisProcesssEnvironment) {
  ASSERT_TRUE(SetEnvironmentVariableW(TEXT("QUORV_HOST_ENVIRONMENT_TEST"), TEXT("from the host")));
  auto block = environment_block_with({{"QUORV_HOST_ENVIRONMENT_ADDED", "1"}});
  SetEnvironmentVariableW(TEXT("QUORV_HOST_ENVIRONMENT_TEST"), nullptr);
  ASSERT_TRUE(block) << block.error().chain();
  const auto strings = strings_of(*block);
  EXPECT_NE(std::find(strings.begin(), strings.end(), "QUORV_HOST_ENVIRONMENT_TEST=from the host"),
            strings.end());
  EXPECT_NE(std::find(strings.begin(), strings.end(), "QUORV_HOST_ENVIRONMENT_ADDED=1"), strings.end());
}

}  // namespace
}  // namespace quorv::host
