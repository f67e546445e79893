// The reference host against a helper that breaks the frame protocol. A host that waits for the helper
// before closing its end of the frame pipe never returns here, and ctest's time-out fails the test.

#include "host_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_helper.h"

// The fake helper program, by its full path.
extern const char* const kFakeHelperPath;

namespace quorv::host {
namespace {

using ::testing::HasSubstr;

TEST(HostRun, ClosesTheFramePipeOnAMalformedPacketSoTheHelperEndsInsteadOfBothWaiting) {
  HostOptions options;
  options.helper_path = kFakeHelperPath;
  // Far beyond the test's time-out: the run must not end because the host stopped waiting for frames.
  options.duration_ms = 3600000;
  auto report = run_host(options);
  ASSERT_TRUE(report) << report.error().chain();
  EXPECT_EQ(report->read_error, "failed to decode WGC IPC frame packet");
  EXPECT_EQ(report->frames, 0u);
  EXPECT_EQ(report->helper_exit_status, static_cast<DWORD>(fake_helper::kFramePipeClosed))
      << "the helper must see its writes fail, not be stopped some other way";
  EXPECT_THAT(summarize(*report), HasSubstr("helper exit status: 23\n"));
  EXPECT_THAT(summarize(*report), HasSubstr("frame pipe: failed to decode WGC IPC frame packet\n"));
}

}  // namespace
}  // namespace quorv::host
