/*
 * Checks how the Windows encoder backend is picked. parse_encoder_override turns an environment
 * value into an EncoderBackend or a fixed error message. backend_for_vendor and
 * auto_selection_message map an adapter vendor to a backend and its log line.
 * resolve_encoder_backend applies these to a real D3D11 device. The device tests build a simulated
 * world whose first adapter carries the vendor and LUID under test, then create a hardware device
 * on it; TearDown restores the default world and clears scripted failures so the next test starts
 * from it. Log output is captured per test and matched as text.
 */
#include "windows_encoder/backend_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/d3d11.h>
#include <platform/sim/call_script.h>
#include <platform/sim/world.h>

#include <ostream>
#include <string>

#include "test_support/log_capture.h"

namespace quorv::capture {
namespace {

using encode::EncoderBackend;

// Tail of every parse error, starting at the quote that closes the echoed value, so a test can
// check the accepted names whatever the value was.
constexpr const char* kExpected = "', expected auto|nvenc|intel-vpl|amd-amf|hardware-mft|software";

// When error is null the parse must succeed with backend; when error is set, backend is only
// filler (Auto) and the error chain must equal error exactly.
struct OverrideCase {
  const char* name;
  EnvironmentValue value;
  EncoderBackend backend;
  const char* error;  // the whole message when the value names no backend
};

// Lets gtest print a parameter by its case name instead of its raw fields.
void PrintTo(const OverrideCase& c, std::ostream* out) {
  *out << c.name;
}

class EncoderOverride : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(EncoderOverride, NamesABackendOrFailsWithTheValueAsSet) {
  const auto& c = GetParam();
  const auto chosen = parse_encoder_override(c.value);
  if (c.error == nullptr) {
    // The chain is streamed on failure so an unexpected error shows its text.
    ASSERT_TRUE(chosen.has_value()) << chosen.error().chain();
    EXPECT_EQ(*chosen, c.backend);
  } else {
    ASSERT_FALSE(chosen.has_value());
    // The whole chain is compared, so the error must read exactly as the case's text.
    EXPECT_EQ(chosen.error().chain(), c.error);
  }
}

// Unset, non-Unicode and empty values all mean Auto. A set value is trimmed of white space,
// lower-cased for ASCII letters and matched against names and aliases (nvidia, qsv, Intel_VPL,
// amf, mft, hardware_mft, sw). A mismatch echoes the value as set, blanks included: " x264 " stays
// " x264 " inside the quotes.
INSTANTIATE_TEST_SUITE_P(
    Values, EncoderOverride,
    ::testing::Values(
        OverrideCase{"Unset", EnvironmentValue::unset(), EncoderBackend::Auto, nullptr},
        OverrideCase{"NotUnicode", EnvironmentValue::not_unicode(), EncoderBackend::Auto, nullptr},
        OverrideCase{"Empty", EnvironmentValue::set(""), EncoderBackend::Auto, nullptr},
        OverrideCase{"Auto", EnvironmentValue::set("auto"), EncoderBackend::Auto, nullptr},
        OverrideCase{"CapitalsInBlanks", EnvironmentValue::set("  NVENC\t"), EncoderBackend::Nvenc, nullptr},
        OverrideCase{"Nvidia", EnvironmentValue::set("nvidia"), EncoderBackend::Nvenc, nullptr},
        OverrideCase{"Qsv", EnvironmentValue::set("qsv"), EncoderBackend::IntelVpl, nullptr},
        OverrideCase{"IntelUnderscore", EnvironmentValue::set("Intel_VPL"), EncoderBackend::IntelVpl,
                     nullptr},
        OverrideCase{"Amf", EnvironmentValue::set("amf"), EncoderBackend::AmdAmf, nullptr},
        // No-break space and ideographic space are white space too.
        OverrideCase{"UnicodeBlanks",
                     EnvironmentValue::set("\xC2\xA0"
                                           "amd-amf\xE3\x80\x80"),
                     EncoderBackend::AmdAmf, nullptr},
        OverrideCase{"Mft", EnvironmentValue::set("mft"), EncoderBackend::HardwareMft, nullptr},
        OverrideCase{"HardwareMft", EnvironmentValue::set("hardware_mft"), EncoderBackend::HardwareMft,
                     nullptr},
        OverrideCase{"Sw", EnvironmentValue::set("sw"), EncoderBackend::Software, nullptr},
        OverrideCase{"Software", EnvironmentValue::set("SOFTWARE"), EncoderBackend::Software, nullptr},
        OverrideCase{"UnknownName", EnvironmentValue::set("nvenc2"), EncoderBackend::Auto,
                     "Invalid QUORV_WINDOWS_ENCODER='nvenc2', expected "
                     "auto|nvenc|intel-vpl|amd-amf|hardware-mft|software"},
        OverrideCase{"UnknownKeepsItsBlanks", EnvironmentValue::set(" x264 "), EncoderBackend::Auto,
                     "Invalid QUORV_WINDOWS_ENCODER=' x264 ', expected "
                     "auto|nvenc|intel-vpl|amd-amf|hardware-mft|software"},
        // Only ASCII letters are lower-cased: a dotted capital I is not an i.
        OverrideCase{"NonAsciiCapital", EnvironmentValue::set("\xC4\xB0ntel"), EncoderBackend::Auto,
                     "Invalid QUORV_WINDOWS_ENCODER='\xC4\xB0ntel', expected "
                     "auto|nvenc|intel-vpl|amd-amf|hardware-mft|software"},
        OverrideCase{"InnerBlank", EnvironmentValue::set("amd amf"), EncoderBackend::Auto,
                     "Invalid QUORV_WINDOWS_ENCODER='amd amf', expected "
                     "auto|nvenc|intel-vpl|amd-amf|hardware-mft|software"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(EncoderOverride, TheMessageEndsWithTheAcceptedNames) {
  // Uses message() rather than chain(): for "?" the text must end "?', expected auto|...",
  // whatever comes before the value.
  const auto chosen = parse_encoder_override(EnvironmentValue::set("?"));
  ASSERT_FALSE(chosen.has_value());
  EXPECT_TRUE(chosen.error().message().ends_with(kExpected));
}

struct VendorCase {
  const char* name;
  std::uint32_t vendor;
  EncoderBackend backend;
  const char* log_name;
};

void PrintTo(const VendorCase& c, std::ostream* out) {
  *out << c.name;
}

// Each vendor id maps to one backend and its log name; 0x1414 and an unlisted id such as 0x0001
// both give hardware-mft.
const VendorCase kVendors[] = {{"Nvidia", 0x10DE, EncoderBackend::Nvenc, "nvenc"},
                               {"Intel", 0x8086, EncoderBackend::IntelVpl, "intel-vpl"},
                               {"Amd", 0x1002, EncoderBackend::AmdAmf, "amd-amf"},
                               {"StandIn", 0x1414, EncoderBackend::HardwareMft, "hardware-mft"},
                               {"Unknown", 0x0001, EncoderBackend::HardwareMft, "hardware-mft"}};

// The line of an automatic choice for this vendor, spelt out here rather than taken from the code under test.
std::string expected_line(const VendorCase& c, std::uint32_t luid_low) {
  char numbers[64];
  // Vendor prints in unpadded lower-case hex and luid_low in decimal inside Some(...): Nvidia with
  // 70001 gives "vendor=0x10de luid_low=Some(70001)".
  std::snprintf(numbers, sizeof numbers, "vendor=0x%x luid_low=Some(%u)", static_cast<unsigned>(c.vendor),
                static_cast<unsigned>(luid_low));
  return std::string("Windows encoder auto-selected ") + c.log_name + " for capture adapter " + numbers;
}

class AutomaticChoice : public ::testing::TestWithParam<VendorCase> {};

TEST_P(AutomaticChoice, FollowsTheAdaptersVendorAndSaysSo) {
  const auto& c = GetParam();
  EXPECT_EQ(backend_for_vendor(c.vendor), c.backend);
  // auto_selection_message gets the chosen backend plus vendor and luid_low; its text must match
  // the line built independently above.
  EXPECT_EQ(auto_selection_message(c.backend, c.vendor, 70001), expected_line(c, 70001));
}

INSTANTIATE_TEST_SUITE_P(Vendors, AutomaticChoice, ::testing::ValuesIn(kVendors),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(AutomaticChoice, TheLogLineOfTheDefaultWorldsAdapter) {
  // A luid_low of zero is still printed as Some(0), not left out.
  EXPECT_EQ(auto_selection_message(EncoderBackend::HardwareMft, 0x1414, 0),
            "Windows encoder auto-selected hardware-mft for capture adapter vendor=0x1414 luid_low=Some(0)");
}

// A capture device on a machine whose one adapter has this vendor and LUID.
class ResolveOnDevice : public ::testing::Test {
 protected:
  // The device is released first, then scripted failures are cleared and the default world
  // restored, so no later test inherits this adapter or a failing call.
  void TearDown() override {
    device_.Reset();
    winsim::ClearCallScripts();
    winsim::SetWorld(winsim::DefaultWorld());
  }

  // Only adapter 0 of the default world is changed; at() throws if that world has no adapter.
  // ReleaseAndGetAddressOf drops any earlier device, so a second call leaves one device.
  void CreateDevice(std::uint32_t vendor, std::uint32_t luid_low) {
    winsim::World world = winsim::DefaultWorld();
    world.adapters.at(0).vendor_id = vendor;
    world.adapters.at(0).luid_low = luid_low;
    winsim::SetWorld(world);
    ASSERT_EQ(
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                          nullptr, 0, D3D11_SDK_VERSION, device_.ReleaseAndGetAddressOf(), nullptr, nullptr),
        S_OK);
  }

  Microsoft::WRL::ComPtr<ID3D11Device> device_;
};

// Joins the device fixture with the vendor table so each vendor runs on its own freshly created
// device.
class AutomaticChoiceOnDevice : public ResolveOnDevice, public ::testing::WithParamInterface<VendorCase> {};

TEST_P(AutomaticChoiceOnDevice, ReadsTheCaptureAdaptersVendorAndLogsTheChoice) {
  const auto& c = GetParam();
  // 53921 only has to come back unchanged in the log line.
  CreateDevice(c.vendor, 53921);
  testing_support::LogCapture log;
  const auto chosen = resolve_encoder_backend(EncoderBackend::Auto, device_.Get());
  ASSERT_TRUE(chosen.has_value()) << chosen.error().chain();
  EXPECT_EQ(*chosen, c.backend);
  // The line is written under the quorv_capture::windows_encoder logger at info level and ends
  // with a newline.
  EXPECT_THAT(log.text(), ::testing::HasSubstr("[quorv_capture::windows_encoder] [info] " +
                                               expected_line(c, 53921) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Vendors, AutomaticChoiceOnDevice, ::testing::ValuesIn(kVendors),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ResolveOnDevice, AChosenBackendIsUsedAsItIsWithoutALogLine) {
  CreateDevice(0x10DE, 1);
  // Not even a failing adapter is asked.
  winsim::FailCall("IDXGIDevice::GetAdapter", static_cast<std::uint32_t>(E_FAIL));
  testing_support::LogCapture log;
  // Each of these explicit backends is returned unchanged even though GetAdapter is scripted to
  // fail, so the adapter is only queried for Auto.
  for (EncoderBackend backend : {EncoderBackend::Nvenc, EncoderBackend::IntelVpl, EncoderBackend::AmdAmf,
                                 EncoderBackend::HardwareMft, EncoderBackend::Software}) {
    const auto chosen = resolve_encoder_backend(backend, device_.Get());
    ASSERT_TRUE(chosen.has_value()) << chosen.error().chain();
    EXPECT_EQ(*chosen, backend);
  }
  // An explicit choice logs nothing.
  EXPECT_EQ(log.text(), "");
}

TEST_F(ResolveOnDevice, AFailingAdapterQueryFailsWithItsHresult) {
  struct Case {
    const char* call;
    HRESULT error;
  };
  // One failure at each step of the adapter query: GetAdapter on the device, then GetDesc2 on the
  // adapter.
  const Case cases[] = {{"IDXGIDevice::GetAdapter", DXGI_ERROR_DEVICE_REMOVED},
                        {"IDXGIAdapter2::GetDesc2", E_OUTOFMEMORY}};
  CreateDevice(0x10DE, 1);
  testing_support::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    winsim::FailCall(c.call, static_cast<std::uint32_t>(c.error));
    const auto chosen = resolve_encoder_backend(EncoderBackend::Auto, device_.Get());
    ASSERT_FALSE(chosen.has_value());
    // On the outermost link: the host's report shows only that one.
    EXPECT_EQ(chosen.error().code(), (SystemCode{CodeKind::HResult, static_cast<std::uint32_t>(c.error)}))
        << chosen.error().chain();
  }
  // Auto logs only once a backend has been chosen, so a failed query leaves the log empty.
  EXPECT_EQ(log.text(), "") << "nothing was chosen";
}

}  // namespace
}  // namespace quorv::capture
