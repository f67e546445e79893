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

// The system's text for a code, as a call with ample room returns it.
WideString system_text(DWORD flags, DWORD id) {
  WideString buffer(512, WCHAR{'#'});
  const DWORD length = FormatMessageW(flags, nullptr, id, 0, buffer.data(), 512, nullptr);
  EXPECT_NE(length, 0u) << GetLastError();
  EXPECT_EQ(buffer[length], WCHAR{}) << "the text is terminated";
  buffer.resize(length);
  return buffer;
}

TEST(SystemText, SystemTextsEndInALineBreakThatAMaximumWidthTurnsIntoASpace) {
  for (const DWORD id :
       {DWORD{ERROR_BROKEN_PIPE}, DWORD{ERROR_NO_DATA}, DWORD{0x80004005}, DWORD{ERROR_ACCESS_DENIED}}) {
    SCOPED_TRACE(id);
    const WideString text = system_text(kFromSystem, id);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), TEXT("\r\n"));
    EXPECT_EQ(system_text(kFromSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK, id),
              text.substr(0, text.size() - 2) + TEXT(" "));
  }
}

// Windows' own English wording, which the host matches on in logs; Wine words some texts differently.
TEST(SystemText, TextsAreWindowsOwnWording) {
  QUORV_STAND_IN_ONLY("Wine words system texts differently");
  struct Wording {
    DWORD id;
    const WCHAR* text;
  };
  for (const Wording& each : {Wording{ERROR_BROKEN_PIPE, TEXT("The pipe has been ended.\r\n")},
                              Wording{ERROR_NO_DATA, TEXT("The pipe is being closed.\r\n")},
                              Wording{0x80004005, TEXT("Unspecified error\r\n")},
                              Wording{0x80070002, TEXT("The system cannot find the file specified.\r\n")},
                              Wording{ERROR_ACCESS_DENIED, TEXT("Access is denied.\r\n")}}) {
    EXPECT_EQ(system_text(kFromSystem, each.id), each.text) << each.id;
  }
}

TEST(SystemText, AnHResultOfTheWin32FacilityHasTheWin32CodesText) {
  EXPECT_EQ(system_text(kFromSystem, 0x80070002), system_text(kFromSystem, ERROR_FILE_NOT_FOUND));
}

TEST(SystemText, UnknownNumberHasNoText) {
  WCHAR buffer[64];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, 0xDEAD, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), kMessageNotFound);
}

TEST(SystemText, BufferMustHoldTheTerminator) {
  const WideString text = system_text(kFromSystem, ERROR_ACCESS_DENIED);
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
