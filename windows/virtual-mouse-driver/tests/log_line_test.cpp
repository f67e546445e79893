// The log line: "[YYYY-MM-DD hh:mm:ss.mmm] message" and CR LF, the message cut at 767 characters and the
// line at 1023.

#include <regex>
#include <string>

#include "mouse_fixture.h"

namespace mouse_test {
namespace {

// Time stamp and one space before the message.
constexpr size_t kPrefixLength = 26;

// Copies each UTF-16 unit into one char. Only ASCII text comes through unchanged, and that is all
// these tests log.
std::string Narrow(const std::u16string& text) {
  return {text.begin(), text.end()};
}

TEST_F(MouseTest, LogLineCarriesTheLocalTimeAndTheFormattedMessage) {
  // STATUS_CANCELLED must print as c0000120 through %08lx and the %ls argument as its text, so the
  // message follows printf-style specifiers.
  QuorvMouseLog(TEXT("status=0x%08lx id=%u text=%ls"), STATUS_CANCELLED, 15u, TEXT("Quorv"));
  const auto lines = winsim::DebugOutput();
  ASSERT_EQ(lines.size(), 1u);
  std::smatch match;
  const std::string line = Narrow(lines[0]);
  ASSERT_TRUE(std::regex_match(
      line, match, std::regex(R"(\[(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})\] (.*)\r\n)")))
      << line;
  EXPECT_EQ(match[8], "status=0xc0000120 id=15 text=Quorv");
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The time gets only loose checks: the year must not be later than now, and the month must be 1
  // to 12.
  EXPECT_LE(std::stoi(match[1]), now.wYear);
  EXPECT_GE(std::stoi(match[2]), 1);
  EXPECT_LE(std::stoi(match[2]), 12);
}

TEST_F(MouseTest, LongMessageIsCutAt767Characters) {
  const std::u16string text(1000, u'm');
  QuorvMouseLog(TEXT("%ls"), text.c_str());
  EXPECT_EQ(LoggedMessages(), std::vector<std::u16string>{text.substr(0, 767)});
  // 26 prefix + 767 message + 2 for CR LF = 795 characters: the cut applies to the message, and
  // the line end still follows it.
  EXPECT_EQ(winsim::DebugOutput().at(0).size(), kPrefixLength + 767 + 2);
}

struct LineCase {
  size_t message_length;
  size_t line_length;
  bool has_line_end;
};

class LogLineLengthTest : public MouseTest, public testing::WithParamInterface<LineCase> {};

TEST_P(LogLineLengthTest, LineIsCutAt1023Characters) {
  const std::u16string message(GetParam().message_length, u'x');
  // Writes the message as it stands, with no formatting and so no 767-character cut; only the
  // 1023-character line limit applies.
  QuorvMouseWriteLogLine(reinterpret_cast<PCWSTR>(message.c_str()));
  const auto lines = winsim::DebugOutput();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), GetParam().line_length);
  EXPECT_EQ(lines[0].ends_with(u"\r\n"), GetParam().has_line_end);
  // When a line is cut, the CR LF goes first: the text after the prefix is the message plus CR LF,
  // truncated to the line length.
  EXPECT_EQ(lines[0].substr(kPrefixLength),
            (message + u"\r\n").substr(0, GetParam().line_length - kPrefixLength));
}

// A message of 0 gives 26 + 0 + 2 = 28 characters. 995 gives exactly 1023 with CR LF. 996 would
// need 1024, so the line keeps 996 x's and only the CR. 2000 keeps 997 x's and no line end.
INSTANTIATE_TEST_SUITE_P(Lengths, LogLineLengthTest,
                         testing::Values(LineCase{0, kPrefixLength + 2, true}, LineCase{995, 1023, true},
                                         LineCase{996, 1023, false}, LineCase{2000, 1023, false}));

}  // namespace
}  // namespace mouse_test
