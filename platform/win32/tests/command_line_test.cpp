#include <platform/win32.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

using ::testing::ElementsAreArray;

std::vector<std::u16string> split(const std::u16string& line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  EXPECT_NE(argv, nullptr);
  if (argv == nullptr) return {};
  std::vector<std::u16string> arguments(argv, argv + count);
  EXPECT_EQ(argv[count], nullptr) << "the table ends with a null pointer";
  EXPECT_EQ(LocalFree(argv), nullptr);
  return arguments;
}

struct SplitCase {
  const char* name;
  std::u16string line;
  std::vector<std::u16string> arguments;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, FollowsTheWindowsQuotingRules) {
  EXPECT_THAT(split(GetParam().line), ElementsAreArray(GetParam().arguments));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineSplit,
    ::testing::Values(
        SplitCase{"Words", uR"(prog a b)", {u"prog", u"a", u"b"}},
        SplitCase{"RunsOfSpacesAndTabs", u"prog \t a\t\tb  ", {u"prog", u"a", u"b"}},
        SplitCase{"ProgramOnly", u"prog", {u"prog"}},
        SplitCase{"QuotedSpace", uR"(prog "a b" c)", {u"prog", u"a b", u"c"}},
        SplitCase{"QuotesInsideAWord", uR"(prog a"b c"d)", {u"prog", u"ab cd"}},
        SplitCase{"EmptyQuotedArguments", uR"(prog "" "")", {u"prog", u"", u""}},
        SplitCase{"DoubledQuoteInsideQuotes", uR"(prog "a""b")", {u"prog", u"a\"b"}},
        SplitCase{"UnterminatedQuote", uR"(prog "open ended)", {u"prog", u"open ended"}},
        // Backslashes are literal unless a quote follows them.
        SplitCase{
            "LiteralBackslashes", uR"(prog C:\dir\file a\\b)", {u"prog", uR"(C:\dir\file)", uR"(a\\b)"}},
        SplitCase{"TrailingBackslash", uR"(prog a\)", {u"prog", uR"(a\)"}},
        SplitCase{"UncPath", uR"(prog \\server\share)", {u"prog", uR"(\\server\share)"}},
        // 2n+1 backslashes and a quote: n backslashes and a literal quote.
        SplitCase{"EscapedQuote", uR"(prog a\"b)", {u"prog", u"a\"b"}},
        SplitCase{"BackslashThenEscapedQuote", uR"(prog a\\\"b)", {u"prog", uR"(a\"b)"}},
        SplitCase{"EscapedQuoteInsideQuotes", uR"(prog "say \"hi\"")", {u"prog", u"say \"hi\""}},
        // 2n backslashes and a quote: n backslashes, and the quote opens or closes.
        SplitCase{"BackslashBeforeOpeningQuote", uR"(prog a\\"b c")", {u"prog", uR"(a\b c)"}},
        SplitCase{"TwoBackslashesBeforeQuote", uR"(prog a\\\\"b")", {u"prog", uR"(a\\b)"}},
        SplitCase{"BackslashBeforeClosingQuote", uR"(prog "a\\" b)", {u"prog", uR"(a\)", u"b"}},
        // The program name has no escapes: the first quote after it ends it, backslash or not.
        SplitCase{"QuotedProgramWithSpace",
                  uR"("C:\Program Files\app.exe" --codec h264)",
                  {uR"(C:\Program Files\app.exe)", u"--codec", u"h264"}},
        SplitCase{"ProgramEndingInBackslash", uR"("C:\dir\" next)", {uR"(C:\dir\)", u"next"}},
        SplitCase{"UnquotedProgramWithBackslashes", uR"(C:\dir\app.exe "x")", {uR"(C:\dir\app.exe)", u"x"}},
        SplitCase{"BeyondAscii", u"prog caf\u00E9 \U0001F600", {u"prog", u"caf\u00E9", u"\U0001F600"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLine, EmptyLineGivesTheRunningProgramsPath) {
  const auto arguments = split(u"");
  ASSERT_EQ(arguments.size(), 1u);
  EXPECT_EQ(arguments[0], widen(std::filesystem::read_symlink("/proc/self/exe").string()));
}

TEST(CommandLine, MissingCountIsAnInvalidParameter) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CommandLineToArgvW(u"prog a", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

std::vector<std::u16string> arguments_seen_by_child(const std::u16string& rest) {
  const Pipe output = make_pipe(false);
  EXPECT_TRUE(SetHandleInformation(output.write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output.write;
  PROCESS_INFORMATION process{};
  std::u16string line = child_command(u"args " + rest);
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(output.write);
  if (!started) {
    ADD_FAILURE() << "CreateProcessW failed with " << GetLastError();
    CloseHandle(output.read);
    return {};
  }
  const std::string text = read_pipe_to_end(output.read);
  CloseHandle(output.read);
  EXPECT_EQ(wait_for_exit(process), 0u);

  // The child ends every argument with a NUL; the text is UTF-8.
  std::vector<std::u16string> arguments;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    const std::string argument = text.substr(start, end - start);
    std::u16string wide(argument.size(), u'\0');
    const int length = argument.empty() ? 0
                                        : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument.data(),
                                                              static_cast<int>(argument.size()), wide.data(),
                                                              static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(length));
    arguments.push_back(wide);
  }
  EXPECT_EQ(start, text.size()) << "output does not end with a NUL";
  return arguments;
}

// The arguments pass from the parent's command line through exec to the child, which rebuilds its
// own command line for GetCommandLineW; whatever the quoting, the child must read what the parent meant.
TEST(CommandLine, ChildReadsTheArgumentsTheParentMeant) {
  struct Token {
    std::u16string written;
    std::u16string meant;
  };
  const Token tokens[] = {
      {u"plain", u"plain"},
      {uR"("with space")", u"with space"},
      {uR"("")", u""},
      {u"\"tab\there\"", u"tab\there"},
      {uR"(q\"uote)", uR"(q"uote)"},
      {uR"("say \"hi\" now")", uR"(say "hi" now)"},
      {uR"(trailing\)", uR"(trailing\)"},
      // Needs quotes and ends in a backslash: the quoting must double it.
      {uR"("C:\Program Files\\")", uR"(C:\Program Files\)"},
      {uR"(\\server\share\)", uR"(\\server\share\)"},
      {uR"(a\\\"b)", uR"(a\"b)"},
      {uR"("two  spaces")", u"two  spaces"},
      {u"caf\u00E9\U0001F600", u"caf\u00E9\U0001F600"},
  };
  std::u16string rest;
  std::vector<std::u16string> expected;
  for (const auto& token : tokens) {
    rest += token.written + u" ";
    expected.push_back(token.meant);
  }
  EXPECT_THAT(arguments_seen_by_child(rest), ElementsAreArray(expected));
}

}  // namespace
}  // namespace winsim::testing
