// The kernel base a driver builds on: statuses, counted strings and memory helpers.

#include <gtest/gtest.h>
#include <platform/ntddk.h>

namespace {

// Severity is the top two bits of the status: 0 is success, 1 informational, 2 warning and 3
// error. NT_SUCCESS holds for both of the first two, so STATUS_OBJECT_NAME_EXISTS counts as both a
// success and informational.
TEST(KernelBaseTest, StatusSeverityFollowsTheTopBits) {
  struct Case {
    NTSTATUS status;
    bool success, information, warning, error;
  };
  for (const Case& c :
       {Case{STATUS_SUCCESS, true, false, false, false}, Case{STATUS_PENDING, true, false, false, false},
        Case{STATUS_OBJECT_NAME_EXISTS, true, true, false, false},
        Case{STATUS_DEVICE_BUSY, false, false, true, false},
        Case{STATUS_BUFFER_OVERFLOW, false, false, true, false},
        Case{STATUS_CANCELLED, false, false, false, true},
        Case{STATUS_INVALID_DEVICE_REQUEST, false, false, false, true}}) {
    // The cast makes the trace print the status as an unsigned number.
    SCOPED_TRACE(static_cast<ULONG>(c.status));
    EXPECT_EQ(NT_SUCCESS(c.status), c.success);
    EXPECT_EQ(NT_INFORMATION(c.status), c.information);
    EXPECT_EQ(NT_WARNING(c.status), c.warning);
    EXPECT_EQ(NT_ERROR(c.status), c.error);
  }
}

TEST(KernelBaseTest, InitialisedStringsPointAtTheTextWithByteLengths) {
  const WCHAR text[] = TEXT("ROOT\\Device");
  UNICODE_STRING string;
  RtlInitUnicodeString(&string, text);
  EXPECT_EQ(string.Buffer, text);
  // Length counts bytes without the terminator, so 11 characters give 22 bytes. MaximumLength adds
  // the terminator, giving 24.
  EXPECT_EQ(string.Length, 11 * sizeof(WCHAR));
  EXPECT_EQ(string.MaximumLength, 12 * sizeof(WCHAR));

  // A null source gives an empty string with no buffer.
  RtlInitUnicodeString(&string, nullptr);
  EXPECT_EQ(string.Buffer, nullptr);
  EXPECT_EQ(string.Length, 0);
  EXPECT_EQ(string.MaximumLength, 0);

  DECLARE_CONST_UNICODE_STRING(constant, TEXT("abc"));
  // The same rule holds for a constant string: abc is 6 bytes, or 8 with its terminator.
  EXPECT_EQ(constant.Length, 3 * sizeof(WCHAR));
  EXPECT_EQ(constant.MaximumLength, 4 * sizeof(WCHAR));
}

TEST(KernelBaseTest, StringComparisonsHonourCaseInsensitivity) {
  UNICODE_STRING upper;
  UNICODE_STRING lower;
  UNICODE_STRING longer;
  RtlInitUnicodeString(&upper, TEXT("ROOT\\PAD"));
  RtlInitUnicodeString(&lower, TEXT("root\\pad"));
  RtlInitUnicodeString(&longer, TEXT("root\\pads"));
  EXPECT_TRUE(RtlEqualUnicodeString(&upper, &lower, TRUE));
  EXPECT_FALSE(RtlEqualUnicodeString(&upper, &lower, FALSE));
  // A case-sensitive comparison orders R before r, so the upper-case string is the lesser.
  EXPECT_LT(RtlCompareUnicodeString(&upper, &lower, FALSE), 0);
  // When one string is a prefix of the other, the shorter one is the lesser.
  EXPECT_LT(RtlCompareUnicodeString(&lower, &longer, TRUE), 0);
  EXPECT_FALSE(RtlEqualUnicodeString(&lower, &longer, TRUE));

  WCHAR buffer[4];
  UNICODE_STRING copy{0, sizeof(buffer), buffer};
  // The copy stops at the destination's MaximumLength of 8 bytes, so only ROOT arrives.
  RtlCopyUnicodeString(&copy, &upper);
  EXPECT_EQ(copy.Length, sizeof(buffer));
  EXPECT_EQ(std::u16string(copy.Buffer, copy.Length / sizeof(WCHAR)), u"ROOT");
}

TEST(KernelBaseTest, CompareMemoryCountsTheEqualPrefix) {
  const UCHAR a[] = {1, 2, 3, 4};
  const UCHAR b[] = {1, 2, 9, 4};
  // Returns the length of the equal prefix. Bytes 1 and 2 match and the third differs, so the
  // result is 2.
  EXPECT_EQ(RtlCompareMemory(a, b, sizeof(a)), 2u);
  EXPECT_EQ(RtlCompareMemory(a, a, sizeof(a)), sizeof(a));
}

TEST(KernelBaseTest, InterlockedOperationsReturnTheNewOrOldValue) {
  LONG value = 5;
  // Increment and decrement return the new value, while exchange returns the old one.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  // Compare-exchange stores 1 only when the value equals the comparand. First, 9 is not 7, so
  // nothing changes. Then 9 equals 9, so the value becomes 1. Both calls return the old 9.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
  EXPECT_EQ(value, 1);
}

TEST(KernelBaseTest, ControlCodesPackTheirFields) {
  constexpr ULONG code =
      CTL_CODE(FILE_DEVICE_BUS_EXTENDER, 0x900, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
  // The fields combine as device type 0x2A shifted by 16, access 3 by 14, function 0x900 by 2, and
  // method 0. That gives 0x2A0000 + 0xC000 + 0x2400 = 0x2AE400.
  EXPECT_EQ(code, 0x002AE400u);
  EXPECT_EQ(DEVICE_TYPE_FROM_CTL_CODE(code), FILE_DEVICE_BUS_EXTENDER);
  EXPECT_EQ(METHOD_FROM_CTL_CODE(CTL_CODE(FILE_DEVICE_UNKNOWN, 1, METHOD_NEITHER, FILE_ANY_ACCESS)),
            METHOD_NEITHER);
}

}  // namespace
