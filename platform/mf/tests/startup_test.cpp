#include <gtest/gtest.h>

#include "mf_test_support.h"
#include "platform/mf.h"

namespace {

using namespace mf_testing;

TEST(MFStartup, NestsAndEachStartupHasItsShutdown) {
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
  EXPECT_EQ(MFShutdown(), S_OK);
  EXPECT_EQ(MFShutdown(), S_OK);
}

TEST(MFStartup, RefusesAnUnknownVersion) {
  EXPECT_EQ(MFStartup(MF_VERSION + 1, MFSTARTUP_FULL), MF_E_BAD_STARTUP_VERSION);
  EXPECT_EQ(MFStartup(0, MFSTARTUP_FULL), MF_E_BAD_STARTUP_VERSION);
}

// Attribute stores, media types, samples and memory buffers need no started platform.
TEST(MFStartup, PlatformObjectsWorkBeforeIt) {
  ComPtr<IMFAttributes> attributes;
  ComPtr<IMFMediaType> type;
  ComPtr<IMFSample> sample;
  EXPECT_EQ(MFCreateAttributes(attributes.GetAddressOf(), 2), S_OK);
  EXPECT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  EXPECT_EQ(MFCreateSample(sample.GetAddressOf()), S_OK);
  ComPtr<IMFMediaBuffer> buffer = BufferHolding("data");
  ASSERT_TRUE(buffer);
  EXPECT_EQ(sample->AddBuffer(buffer.Get()), S_OK);
}

}  // namespace
