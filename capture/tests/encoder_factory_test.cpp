#include "windows_encoder/encoder_factory.h"

#include <gtest/gtest.h>
#include <platform/sim/d3d11_control.h>

#include <string>

namespace quorv::capture {
namespace {

using encode::EncoderBackend;

encode::EncoderConfig SmallH264() {
  encode::EncoderConfig config;
  config.width = 64;
  config.height = 64;
  config.frame_rate_num = 30;
  config.frame_rate_den = 1;
  config.bitrate = 1'000'000;
  return config;
}

TEST(EncoderFactory, BuildsTheSoftwareAndHardwareMftBackendsAndNamesTheOthersAsNotBuiltIn) {
  const auto device = winsim::CreateStandInDevice();
  ASSERT_TRUE(device);
  for (const EncoderBackend backend : {EncoderBackend::Software, EncoderBackend::HardwareMft}) {
    SCOPED_TRACE(encode::to_string(backend));
    const auto built = create_encoder(backend, SmallH264(), device.Get());
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ((*built)->capabilities().hardware_encoder, backend == EncoderBackend::HardwareMft);
  }

  for (const EncoderBackend backend :
       {EncoderBackend::Nvenc, EncoderBackend::IntelVpl, EncoderBackend::AmdAmf}) {
    const std::string name(encode::to_string(backend));
    SCOPED_TRACE(name);
    const auto other = create_encoder(backend, SmallH264(), device.Get());
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), encode::EncoderError(encode::EncoderError::BackendUnavailable{
                                 backend, "the " + name + " backend is not in this build"}));
  }
}

}  // namespace
}  // namespace quorv::capture
