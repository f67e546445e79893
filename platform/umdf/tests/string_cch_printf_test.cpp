#include <gtest/gtest.h>
#include <platform/strsafe.h>

#include <string>

namespace {

struct PrintfCase {
  size_t capacity;
  HRESULT result;
  std::u16string text;
};

class StringCchPrintfTest : public testing::TestWithParam<PrintfCase> {};

// "id=15 0xc0000120 Quorv" is 22 characters: it needs 23 with the terminator.
TEST_P(StringCchPrintfTest, FormatsIntoTheCountAndAlwaysTerminates) {
  WCHAR buffer[64];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  const HRESULT result = StringCchPrintfW(buffer, GetParam().capacity, TEXT("id=%u 0x%08lx %ls"), 15u,
                                          static_cast<LONG>(0xC0000120), TEXT("Quorv"));
  EXPECT_EQ(result, GetParam().result);
  EXPECT_EQ(std::u16string(buffer), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Capacities, StringCchPrintfTest,
                         testing::Values(PrintfCase{64, 0, u"id=15 0xc0000120 Quorv"},
                                         PrintfCase{23, 0, u"id=15 0xc0000120 Quorv"},
                                         PrintfCase{22, STRSAFE_E_INSUFFICIENT_BUFFER,
                                                    u"id=15 0xc0000120 Quor"},
                                         PrintfCase{1, STRSAFE_E_INSUFFICIENT_BUFFER, u""}));

TEST(StringCchPrintfRefusalTest, EmptyDestinationOrUnknownConversionIsInvalid) {
  WCHAR buffer[8] = {u'#', 0};
  EXPECT_EQ(StringCchPrintfW(buffer, 0, TEXT("x")), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(StringCchPrintfW(buffer, 8, TEXT("%q")), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(buffer[0], 0);
}

}  // namespace
