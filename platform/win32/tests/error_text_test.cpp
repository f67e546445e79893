#include <platform/win32.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "win32_test_support.h"

namespace {

using winsim::testing::WideString;
using winsim::testing::WideStringView;

constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
// What Windows reports for a message number it has no text for.
constexpr DWORD kMessageNotFound = 317;

struct MessageCase {
  const char* name;
  DWORD flags;
  DWORD id;
  WideString text;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

class SystemMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SystemMessage, IsWrittenWithATerminatorAndItsLengthReturned) {
  const auto& c = GetParam();
  WideString buffer(256, WCHAR{'#'});
  const DWORD length = FormatMessageW(c.flags, nullptr, c.id, 0, buffer.data(), 256, nullptr);
  ASSERT_EQ(length, c.text.size());
  EXPECT_EQ(buffer.substr(0, length), c.text);
  EXPECT_EQ(buffer[length], WCHAR{});
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SystemMessage,
    ::testing::Values(
        // System texts end in a line break, which callers strip.
        MessageCase{"Win32", kFromSystem, ERROR_BROKEN_PIPE, TEXT("The pipe has been ended.\r\n")},
        MessageCase{"PipeClosing", kFromSystem, ERROR_NO_DATA, TEXT("The pipe is being closed.\r\n")},
        MessageCase{"HResult", kFromSystem, 0x80004005, TEXT("Unspecified error\r\n")},
        // An HRESULT made from a Win32 code has the Win32 code's text.
        MessageCase{"WrappedWin32", kFromSystem, 0x80070002,
                    TEXT("The system cannot find the file specified.\r\n")},
        // A maximum width drops the message's own line break.
        MessageCase{"MaxWidth", kFromSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK, ERROR_ACCESS_DENIED,
                    TEXT("Access is denied.")}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FormatMessage, UnknownNumberHasNoText) {
  WCHAR buffer[64];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, 0xDEAD, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), kMessageNotFound);
}

TEST(FormatMessage, BufferMustHoldTheTerminator) {
  const WideString text = TEXT("Access is denied.\r\n");
  WideString buffer(text.size() + 1, WCHAR{'#'});
  const auto exact = static_cast<DWORD>(text.size());

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, ERROR_ACCESS_DENIED, 0, buffer.data(), exact, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, ERROR_ACCESS_DENIED, 0, buffer.data(), exact + 1, nullptr),
            exact);
  EXPECT_EQ(buffer, text + WCHAR{});
}

}  // namespace
