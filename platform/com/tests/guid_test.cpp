#include <gtest/gtest.h>

#include "platform/com.h"
#include "test_objects.h"

namespace {

TEST(Guid, IUnknownHasItsPublishedIid) {
  constexpr GUID kPublished = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  EXPECT_EQ(__uuidof(IUnknown), kPublished);
}

TEST(Guid, TextFormSplitsIntoFieldsInReadingOrder) {
  // Every field holds distinct digits, so a swapped or shifted field shows up.
  constexpr GUID parsed = quorv_com_detail::parse_guid("0123abCD-4567-89ef-fEdc-ba9876543210");
  constexpr GUID kExpected = {0x0123abcd, 0x4567, 0x89ef, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};
  EXPECT_EQ(parsed, kExpected);
}

TEST(Guid, UuidofTakesATypeOrAnExpression) {
  IPolygon* polygon = nullptr;
  EXPECT_EQ(__uuidof(*polygon), __uuidof(IPolygon));
  EXPECT_EQ(__uuidof(IPolygon), quorv_com_detail::parse_guid("4b5be846-bc23-4b99-bc49-fb0157cc424f"));
  EXPECT_NE(__uuidof(IPolygon), __uuidof(IShape));
}

}  // namespace
