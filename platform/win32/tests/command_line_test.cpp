#include <platform/win32.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

using ::testing::ElementsAreArray;

std::vector<WideString> split(const WideString& line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  EXPECT_NE(argv, nullptr);
  if (argv == nullptr) return {};
  std::vector<WideString> arguments(argv, argv + count);
  EXPECT_EQ(argv[count], nullptr) << "the table ends with a null pointer";
  EXPECT_EQ(LocalFree(argv), nullptr);
  return arguments;
}

struct SplitCase {
  const char* name;
  WideString line;
  std::vector<WideString> arguments;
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
        SplitCase{"Words", TEXT(R"(prog a b)"), {TEXT("prog"), TEXT("a"), TEXT("b")}},
        SplitCase{"RunsOfSpacesAndTabs", TEXT("prog \t a\t\tb  "), {TEXT("prog"), TEXT("a"), TEXT("b")}},
        SplitCase{"ProgramOnly", TEXT("prog"), {TEXT("prog")}},
        SplitCase{"QuotedSpace", TEXT(R"(prog "a b" c)"), {TEXT("prog"), TEXT("a b"), TEXT("c")}},
        SplitCase{"QuotesInsideAWord", TEXT(R"(prog a"b c"d)"), {TEXT("prog"), TEXT("ab cd")}},
        SplitCase{"EmptyQuotedArguments", TEXT(R"(prog "" "")"), {TEXT("prog"), TEXT(""), TEXT("")}},
        SplitCase{"DoubledQuoteInsideQuotes", TEXT(R"(prog "a""b")"), {TEXT("prog"), TEXT("a\"b")}},
        SplitCase{"UnterminatedQuote", TEXT(R"(prog "open ended)"), {TEXT("prog"), TEXT("open ended")}},
        // Backslashes are literal unless a quote follows them.
        SplitCase{"LiteralBackslashes",
                  TEXT(R"(prog C:\dir\file a\\b)"),
                  {TEXT("prog"), TEXT(R"(C:\dir\file)"), TEXT(R"(a\\b)")}},
        SplitCase{"TrailingBackslash", TEXT(R"(prog a\)"), {TEXT("prog"), TEXT(R"(a\)")}},
        SplitCase{"UncPath", TEXT(R"(prog \\server\share)"), {TEXT("prog"), TEXT(R"(\\server\share)")}},
        // 2n+1 backslashes and a quote: n backslashes and a literal quote.
        SplitCase{"EscapedQuote", TEXT(R"(prog a\"b)"), {TEXT("prog"), TEXT("a\"b")}},
        SplitCase{"BackslashThenEscapedQuote", TEXT(R"(prog a\\\"b)"), {TEXT("prog"), TEXT(R"(a\"b)")}},
        SplitCase{
            "EscapedQuoteInsideQuotes", TEXT(R"(prog "say \"hi\"")"), {TEXT("prog"), TEXT("say \"hi\"")}},
        // 2n backslashes and a quote: n backslashes, and the quote opens or closes.
        SplitCase{"BackslashBeforeOpeningQuote", TEXT(R"(prog a\\"b c")"), {TEXT("prog"), TEXT(R"(a\b c)")}},
        SplitCase{"TwoBackslashesBeforeQuote", TEXT(R"(prog a\\\\"b")"), {TEXT("prog"), TEXT(R"(a\\b)")}},
        SplitCase{
            "BackslashBeforeClosingQuote", TEXT(R"(prog "a\\" b)"), {TEXT("prog"), TEXT(R"(a\)"), TEXT("b")}},
        // The program name has no escapes: the first quote after it ends it, backslash or not.
        SplitCase{"QuotedProgramWithSpace",
                  TEXT(R"("C:\Program Files\app.exe" --codec h264)"),
                  {TEXT(R"(C:\Program Files\app.exe)"), TEXT("--codec"), TEXT("h264")}},
        SplitCase{"ProgramEndingInBackslash", TEXT(R"("C:\dir\" next)"), {TEXT(R"(C:\dir\)"), TEXT("next")}},
        SplitCase{"UnquotedProgramWithBackslashes",
                  TEXT(R"(C:\dir\app.exe "x")"),
                  {TEXT(R"(C:\dir\app.exe)"), TEXT("x")}},
        SplitCase{"BeyondAscii",
                  TEXT("prog caf\u00E9 \U0001F600"),
                  {TEXT("prog"), TEXT("caf\u00E9"), TEXT("\U0001F600")}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLine, EmptyLineGivesTheRunningProgramsPath) {
  const auto arguments = split(TEXT(""));
  ASSERT_EQ(arguments.size(), 1u);
  const std::string path = narrow_ascii(arguments[0]);
  const std::string file = path.substr(path.find_last_of("/\\") + 1);
  EXPECT_TRUE(file == "platform_win32_test" || file == "platform_win32_test.exe") << path;
}

TEST(CommandLine, MissingCountIsAnInvalidParameter) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CommandLineToArgvW(TEXT("prog a"), nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

std::vector<WideString> arguments_seen_by_child(const WideString& rest) {
  PipePair output = make_pipe(PipeInheritance::WriteEnd);
  STARTUPINFOW startup = startup_with_standard_handles(nullptr, output.write.get(), nullptr);
  PROCESS_INFORMATION process{};
  const BOOL started = start_process(nullptr, child_command(TEXT("args ") + rest), TRUE, &startup, process);
  output.write.reset();
  if (!started) {
    ADD_FAILURE() << "CreateProcessW failed with " << GetLastError();
    return {};
  }
  const std::string text = read_pipe_to_end(output.read.get());
  EXPECT_EQ(wait_for_exit(process), 0u);

  // The child ends every argument with a NUL; the text is UTF-8.
  std::vector<WideString> arguments;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    const std::string argument = text.substr(start, end - start);
    WideString wide(argument.size(), WCHAR{});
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
    WideString written;
    WideString meant;
  };
  const Token tokens[] = {
      {TEXT("plain"), TEXT("plain")},
      {TEXT(R"("with space")"), TEXT("with space")},
      {TEXT(R"("")"), TEXT("")},
      {TEXT("\"tab\there\""), TEXT("tab\there")},
      {TEXT(R"(q\"uote)"), TEXT(R"(q"uote)")},
      {TEXT(R"("say \"hi\" now")"), TEXT(R"(say "hi" now)")},
      {TEXT(R"(trailing\)"), TEXT(R"(trailing\)")},
      // Needs quotes and ends in a backslash: the quoting must double it.
      {TEXT(R"("C:\Program Files\\")"), TEXT(R"(C:\Program Files\)")},
      {TEXT(R"(\\server\share\)"), TEXT(R"(\\server\share\)")},
      {TEXT(R"(a\\\"b)"), TEXT(R"(a\"b)")},
      {TEXT(R"("two  spaces")"), TEXT("two  spaces")},
      {TEXT("caf\u00E9\U0001F600"), TEXT("caf\u00E9\U0001F600")},
  };
  WideString rest;
  std::vector<WideString> expected;
  for (const auto& token : tokens) {
    rest += token.written + TEXT(" ");
    expected.push_back(token.meant);
  }
  EXPECT_THAT(arguments_seen_by_child(rest), ElementsAreArray(expected));
}

}  // namespace
}  // namespace winsim::testing
