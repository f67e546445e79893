// The stand-in's HID parser on descriptors it accepts: the input report lengths the HID classes hold
// reports to. What it refuses is tested through each class (platform/testing/refused_hid_descriptors.h).

#include <platform/sim/hid_report_descriptor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// One accepted descriptor and what the parser should report for it: whether its reports carry an
// ID, and the byte length of each input report keyed by report ID, with key 0 when reports carry
// none.
struct AcceptedDescriptor {
  std::string name;
  std::vector<std::uint8_t> descriptor;
  bool numbered;
  std::map<std::uint8_t, std::size_t> input_lengths;
};

// Each name states the rule its descriptor exercises, and the case with only output and feature
// items expects no input lengths at all.
const AcceptedDescriptor kAccepted[] = {
    {"UnnumberedBitsRoundUpToBytes",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x08, 0x95, 0x02, 0x81,
      0x06, 0xC0},
     false,
     {{0, 3}}},
    {"NumberedReportsCountTheirIdByte",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x01,
      0x95, 0x01, 0x81, 0x02, 0x85, 0x02, 0x95, 0x02, 0x81, 0x02, 0xC0},
     true,
     {{1, 2}, {2, 3}}},
    {"OutputAndFeatureReportsAreNoInput",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0x91, 0x02, 0xB1, 0x02, 0xC0},
     false,
     {}},
    {"PopRestoresTheReportId",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95,
      0x01, 0xA4, 0x85, 0x02, 0x95, 0x03, 0x81, 0x02, 0xB4, 0x81, 0x02, 0xC0},
     true,
     {{1, 2}, {2, 4}}},
    {"LongItemsAreSkipped",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
      0xC0},
     false,
     {{0, 1}}},
    {"SeveralTopLevelCollections",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
      0xC0, 0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x02, 0x95, 0x08, 0x81, 0x02, 0xC0},
     true,
     {{1, 2}, {2, 9}}},
};

class AcceptedDescriptorTest : public testing::TestWithParam<AcceptedDescriptor> {};

TEST_P(AcceptedDescriptorTest, GivesEachInputReportItsLength) {
  const AcceptedDescriptor& accepted = GetParam();
  const auto check =
      winsim::hid::CheckReportDescriptor(accepted.descriptor.data(), accepted.descriptor.size());
  // ASSERT ends the case on a refusal and prints the parser's reason, since the checks below need
  // an accepted result.
  ASSERT_TRUE(check.accepted()) << check.refusal;
  EXPECT_EQ(check.refusal, "");
  EXPECT_EQ(check.numbered, accepted.numbered);
  EXPECT_EQ(check.input_lengths, accepted.input_lengths);
  for (const auto& [report_id, length] : accepted.input_lengths) {
    std::vector<std::uint8_t> report(length, 0);
    // For numbered descriptors the first byte is the report ID, and the expected length counts
    // that byte.
    if (accepted.numbered) report[0] = report_id;
    // A report of exactly the expected length must get no fault.
    EXPECT_EQ(check.InputReportFault(report.data(), report.size()), std::nullopt)
        << "report " << int{report_id};
    // One byte more must be a fault, so each length is held as exact and not as a minimum.
    report.push_back(0);
    EXPECT_NE(check.InputReportFault(report.data(), report.size()), std::nullopt)
        << "report " << int{report_id};
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, AcceptedDescriptorTest, testing::ValuesIn(kAccepted),
                         [](const testing::TestParamInfo<AcceptedDescriptor>& test_info) {
                           // Each instance is named after its case, so a failure names the rule it
                           // broke.
                           return test_info.param.name;
                         });

}  // namespace
