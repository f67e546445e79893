// RtlUnicodeStringPrintf: the conversions our drivers format IDs and texts with, and what happens when
// the destination is too small.

#include <platform/ntstrsafe.h>

#include <gtest/gtest.h>

namespace {

// The status and the characters RtlUnicodeStringPrintf left in the destination, as counted by its
// Length.
struct Formatted {
  NTSTATUS status;
  std::u16string text;
};

template <class... Args>
Formatted format(USHORT capacity, PCWSTR pattern, Args... arguments) {
  WCHAR buffer[64];
  // Capacity is in WCHARs and must stay within the 64-character buffer. MaximumLength is in bytes,
  // twice the capacity, and Length starts at 0.
  UNICODE_STRING destination = {0, static_cast<USHORT>(capacity * sizeof(WCHAR)), buffer};
  const NTSTATUS status = RtlUnicodeStringPrintf(&destination, pattern, arguments...);
  // Length is in bytes, so halving it gives the character count; no terminator is needed because
  // the text is taken by count.
  return {status, std::u16string(buffer, destination.Length / sizeof(WCHAR))};
}

TEST(StringPrintfTest, ConversionsFormatAsTheKernelsDo) {
  UNICODE_STRING counted;
  // For %wZ, which formats a counted UNICODE_STRING passed by pointer.
  RtlInitUnicodeString(&counted, TEXT("counted"));
  struct Case {
    Formatted got;
    std::u16string want;
  };
  // Worked values: 1ull << 40 is 1099511627776, 1ull << 36 is 0x1000000000, and 4000000000 still
  // fits an unsigned 32-bit long. %.2s keeps two characters of xyz, and %6s pads ab on the left to
  // six.
  const Case cases[] = {
      {format(64, TEXT("USB\\VID_%04X&PID_%04X"), 0x1234u, 0xBEEFu), u"USB\\VID_1234&PID_BEEF"},
      {format(64, TEXT("PAD-%08X"), 0xABCu), u"PAD-00000ABC"},
      {format(64, TEXT("%d|%u|%x|%5d|%-4u|"), -3, 42u, 255u, 7, 1u), u"-3|42|ff|    7|1   |"},
      {format(64, TEXT("%lu %I64u %llx"), 4000000000u, 1ull << 40, 1ull << 36),
       u"4000000000 1099511627776 1000000000"},
      {format(64, TEXT("%s|%ws|%hs|%wZ|%c|%%"), TEXT("wide"), TEXT("also"), "narrow", &counted, u'z'),
       u"wide|also|narrow|counted|z|%"},
      {format(64, TEXT("[%6s][%-3s][%.2s]"), TEXT("ab"), TEXT("c"), TEXT("xyz")), u"[    ab][c  ][xy]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.status, STATUS_SUCCESS);
    EXPECT_EQ(c.got.text, c.want);
  }
}

TEST(StringPrintfTest, AShortDestinationGetsTheStartAndAnOverflowStatus) {
  // ABC-0012 is eight characters, exactly the capacity of 8, so it fits with no room for a
  // terminator and still succeeds.
  const Formatted exact = format(8, TEXT("ABC-%04u"), 12u);
  EXPECT_EQ(exact.status, STATUS_SUCCESS);
  EXPECT_EQ(exact.text, u"ABC-0012");
  // With room for 6 characters the output is cut to its first six, and the status reports the
  // overflow.
  const Formatted cut = format(6, TEXT("ABC-%04u"), 12u);
  EXPECT_EQ(cut.status, STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(cut.text, u"ABC-00");
}

TEST(StringPrintfTest, AnInvalidDestinationIsRefused) {
  WCHAR buffer[4];
  // A MaximumLength of 3 bytes is not a whole number of WCHARs.
  UNICODE_STRING odd = {0, 3, buffer};
  EXPECT_EQ(RtlUnicodeStringPrintf(&odd, TEXT("x")), STATUS_INVALID_PARAMETER);
  // A Length of 8 bytes is beyond the MaximumLength of 4.
  UNICODE_STRING overlong = {8, 4, buffer};
  EXPECT_EQ(RtlUnicodeStringPrintf(&overlong, TEXT("x")), STATUS_INVALID_PARAMETER);
  // Room for 4 WCHARs, so MaximumLength is 8 bytes and 1234 fills it exactly.
  DECLARE_UNICODE_STRING_SIZE(declared, 4);
  EXPECT_EQ(declared.MaximumLength, 8u);
  EXPECT_EQ(RtlUnicodeStringPrintf(&declared, TEXT("%u"), 1234u), STATUS_SUCCESS);
  EXPECT_EQ(declared.Length, 8u);
}

}  // namespace
