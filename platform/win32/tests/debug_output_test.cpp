#include <gtest/gtest.h>
#include <platform/win32.h>

namespace {

TEST(LocalTimeTest, FieldsAreACalendarDateAndTime) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2020);
  EXPECT_GE(now.wMonth, 1);
  EXPECT_LE(now.wMonth, 12);
  EXPECT_GE(now.wDay, 1);
  EXPECT_LE(now.wDay, 31);
  EXPECT_LT(now.wDayOfWeek, 7);
  EXPECT_LT(now.wHour, 24);
  EXPECT_LT(now.wMinute, 60);
  EXPECT_LT(now.wSecond, 61);
  EXPECT_LT(now.wMilliseconds, 1000);
}

}  // namespace
