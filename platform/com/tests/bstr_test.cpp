// BSTRs as Windows lays them out: a 32-bit byte count right before the text, a NUL after it, and room for
// NULs inside.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/com.h"

namespace {

std::uint32_t LengthPrefix(BSTR text) {
  std::uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<const std::byte*>(text) - sizeof(prefix), sizeof(prefix));
  return prefix;
}

using Text = std::basic_string_view<OLECHAR>;

struct BstrCase {
  const char* name;
  Text text;
};

const BstrCase kCases[] = {
    {"empty", TEXT("")},
    {"one unit", TEXT("a")},
    {"a sentence", TEXT("The camera stream ended.")},
    {"a NUL inside", Text(TEXT("ab\0cd"), 5)},
};

TEST(Bstr, CarriesItsByteLengthBeforeTheTextAndANulAfterIt) {
  for (const BstrCase& c : kCases) {
    SCOPED_TRACE(c.name);
    BSTR text = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), c.text.size());
    EXPECT_EQ(LengthPrefix(text), c.text.size() * sizeof(OLECHAR));
    EXPECT_EQ(Text(text, c.text.size()), c.text);
    EXPECT_EQ(text[c.text.size()], OLECHAR{});
    SysFreeString(text);
  }
}

TEST(Bstr, SysAllocStringStopsAtTheFirstNulAndNullsReadAsEmpty) {
  BSTR text = SysAllocString(TEXT("frame server"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 12u);
  EXPECT_EQ(LengthPrefix(text), 24u);
  SysFreeString(text);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);

  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringLen(zeroed), 3u);
  EXPECT_EQ(zeroed[3], OLECHAR{});
  SysFreeString(zeroed);
}

}  // namespace
