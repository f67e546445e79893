#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "common/system_error.h"

namespace quorv::host {
namespace {

// What the child would see: the line split by the system's own rules.
std::vector<std::string> split_by_the_system(const std::string& line) {
  auto wide = to_wide(line);
  EXPECT_TRUE(wide);
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(wide->c_str(), &count);
  std::vector<std::string> arguments;
  for (int k = 0; k < count; ++k) arguments.push_back(*to_utf8(split[k]));
  LocalFree(split);
  return arguments;
}

TEST(CommandLine, EveryArgumentReachesTheChildUnchanged) {
  const std::vector<std::string> arguments = {"plain",
                                              "",
                                              "two words",
                                              "tab\there",
                                              "quote\"inside",
                                              "\"",
                                              "trail\\",
                                              "trail\\\\",
                                              "back\\slash",
                                              "\\\"leading",
                                              "ends with space ",
                                              "C:\\Program Files\\",
                                              "ünïcødé",
                                              "--log-file",
                                              "a \\\" b \\\\\" c",
                                              "multiple   spaces"};
  const std::string program = "C:\\tools\\quorv-wgc-helper.exe";
  const auto seen = split_by_the_system(build_command_line(program, arguments));
  ASSERT_EQ(seen.size(), arguments.size() + 1);
  EXPECT_EQ(seen[0], program);
  for (std::size_t k = 0; k < arguments.size(); ++k) EXPECT_EQ(seen[k + 1], arguments[k]) << k;
}

TEST(CommandLine, LeavesSimpleArgumentsUnquoted) {
  EXPECT_EQ(quote_argument("--frame-write-handle"), "--frame-write-handle");
  EXPECT_EQ(quote_argument("C:\\dir\\file"), "C:\\dir\\file");
  EXPECT_EQ(quote_argument(""), "\"\"");
  EXPECT_EQ(quote_argument("a b\\"), "\"a b\\\\\"");
}

}  // namespace
}  // namespace quorv::host
