// Report sizes per report ID from whole descriptors: real devices' descriptors, and the malformed and
// extreme ones the driver must refuse with the right status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vhid_fixture.h"

namespace gamepad_test {
namespace {

struct Declared {
  UCHAR id;
  ULONG input;
  ULONG output;
  ULONG feature;
};

struct DescriptorCase {
  std::string name;
  std::vector<UCHAR> bytes;
  NTSTATUS status;
  bool ids_used;
  std::vector<Declared> declared;  // every other entry is 0
};

std::vector<UCHAR> Repeated(UCHAR byte, size_t count, std::vector<UCHAR> tail = {}) {
  std::vector<UCHAR> bytes(count, byte);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// A boot-protocol keyboard: 8-byte input report, 1-byte LED output report.
const std::vector<UCHAR> kKeyboardDescriptor = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

const DescriptorCase kCases[] = {
    {"Mouse", kMouseDescriptor, STATUS_SUCCESS, false, {{0, 4, 0, 0}}},
    {"Keyboard", kKeyboardDescriptor, STATUS_SUCCESS, false, {{0, 8, 1, 0}}},
    {"GamepadWithReportIds",
     kGamepadDescriptor,
     STATUS_SUCCESS,
     true,
     {{1, 7, 0, 0}, {2, 0, 3, 0}, {3, 0, 0, 5}}},
    {"NestedCollections",
     {0xA1, 0x01, 0xA1, 0x02, 0xA1, 0x00, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0, 0xC0, 0xC0},
     STATUS_SUCCESS,
     false,
     {{0, 2, 0, 0}}},
    // Push keeps 8x1, the pushed level declares 16x2, Pop brings 8x1 back: 32 + 8 bits.
    {"PopRestoresPushedState",
     {0x75, 0x08, 0x95, 0x01, 0xA4, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02, 0xB4, 0x81, 0x02},
     STATUS_SUCCESS,
     false,
     {{0, 5, 0, 0}}},
    {"ReportIdRestoredByPop",
     {0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0xA4, 0x85, 0x02, 0x81, 0x02, 0xB4, 0x91, 0x02},
     STATUS_SUCCESS,
     true,
     {{1, 0, 2, 0}, {2, 2, 0, 0}}},
    {"ThirtyOnePushes",
     Repeated(0xA4, 31, {0x75, 0x08, 0x95, 0x01, 0xB1, 0x02}),
     STATUS_SUCCESS,
     false,
     {{0, 0, 0, 1}}},
    {"ThirtySecondPushTooDeep", Repeated(0xA4, 32), STATUS_NOT_IMPLEMENTED, false, {}},
    {"PopAtDepthZero", {0xB4}, STATUS_INVALID_PARAMETER, false, {}},
    {"ReportId255", {0x85, 0xFF, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, STATUS_SUCCESS, true, {{255, 2, 0, 0}}},
    {"ReportId256",
     {0x86, 0x00, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
     STATUS_INVALID_PARAMETER,
     false,
     {}},
    // Reports declared before the first Report ID item stay under ID 0, with the ID byte counted.
    {"ReportBeforeFirstId",
     {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x04, 0x81, 0x02},
     STATUS_SUCCESS,
     true,
     {{0, 2, 0, 0}, {4, 2, 0, 0}}},
    {"SizeTimesCountAbove32Bits",
     {0x77, 0x00, 0x00, 0x01, 0x00, 0x97, 0x00, 0x00, 0x01, 0x00, 0x81, 0x02},
     STATUS_INTEGER_OVERFLOW,
     false,
     {}},
    {"OverflowingProductOnCollection",
     {0x77, 0x00, 0x00, 0x01, 0x00, 0x97, 0x00, 0x00, 0x01, 0x00, 0xA1, 0x01},
     STATUS_INTEGER_OVERFLOW,
     false,
     {}},
    {"LargestReport",
     {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x95, 0x01, 0x81, 0x02},
     STATUS_SUCCESS,
     false,
     {{0, 0x20000000, 0, 0}}},
    {"SumWraps",
     {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x95, 0x01, 0x81, 0x02, 0x81, 0x02},
     STATUS_INTEGER_OVERFLOW,
     false,
     {}},
    {"ShortItemDataCut", {0x75, 0x08, 0x96, 0x01}, STATUS_INVALID_PARAMETER, false, {}},
    {"FourByteDataCut", {0x77, 0x01, 0x02, 0x03}, STATUS_INVALID_PARAMETER, false, {}},
    {"LongItemSkipped",
     {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
     STATUS_SUCCESS,
     false,
     {{0, 1, 0, 0}}},
    {"LongItemOddSizeSkipped",
     {0xFE, 0x03, 0x10, 0x85, 0x01, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
     STATUS_SUCCESS,
     false,
     {{0, 1, 0, 0}}},
    {"LongItemHeaderCut", {0xFE, 0x02}, STATUS_INVALID_PARAMETER, false, {}},
    {"LongItemDataCut", {0xFE, 0x05, 0x10, 0xAA}, STATUS_INVALID_PARAMETER, false, {}},
    {"LocalAndReservedItemsIgnored",
     {0x09, 0x30, 0x19, 0x01, 0x29, 0x05, 0x0C, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02},
     STATUS_SUCCESS,
     false,
     {{0, 2, 0, 0}}},
    {"ZeroBitReportNotDeclared", {0x75, 0x00, 0x95, 0x04, 0x81, 0x02}, STATUS_SUCCESS, false, {}},
};

class ReportDescriptorTest : public testing::TestWithParam<DescriptorCase> {};

TEST_P(ReportDescriptorTest, SizesPerReportId) {
  const DescriptorCase& test = GetParam();
  std::vector<QUORV_HID_REPORT_SIZES> sizes(kHidReportIdCount, QUORV_HID_REPORT_SIZES{7, 7, 7});
  BOOLEAN ids_used = 7;
  ASSERT_EQ(QuorvHidParseReportDescriptor(test.bytes.data(), static_cast<ULONG>(test.bytes.size()),
                                          sizes.data(), &ids_used),
            test.status);
  EXPECT_EQ(ids_used != FALSE, test.ids_used);
  std::vector<QUORV_HID_REPORT_SIZES> expected(kHidReportIdCount, QUORV_HID_REPORT_SIZES{0, 0, 0});
  for (const Declared& declared : test.declared) {
    expected[declared.id] = {declared.input, declared.output, declared.feature};
  }
  for (ULONG id = 0; id < kHidReportIdCount; ++id) {
    EXPECT_EQ(sizes[id].Input, expected[id].Input) << "input of " << id;
    EXPECT_EQ(sizes[id].Output, expected[id].Output) << "output of " << id;
    EXPECT_EQ(sizes[id].Feature, expected[id].Feature) << "feature of " << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ReportDescriptorTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DescriptorCase>& test_info) {
                           return test_info.param.name;
                         });

}  // namespace
}  // namespace gamepad_test
