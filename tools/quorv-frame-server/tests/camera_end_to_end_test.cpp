// The camera with real processes: the reference host serves the camera's side of the host, the frame
// server loads the camera library, lists its media types, starts one and stops it, and the host reports
// the demand with the chosen format and the idle that follows. Each test process has an object namespace
// of its own, which both children inherit, so that tests running side by side never meet.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "camera_processes.h"

namespace quorv::host {
namespace {

using testing::HasSubstr;

TEST(CameraEndToEnd, TheHostSeesTheChosenFormatAndTheIdleAfterStop) {
  const auto object_namespace = own_object_namespace();
  CameraHostProcess host({"--formats", "1280x720@30,640x360@30/1", "--events", "3"});
  ASSERT_TRUE(host.process);
  ASSERT_EQ(host.next_line(), "ready 1280x720@30/1 640x360@30/1") << host.errors();

  // The current format first; the same format among the entries is offered once. Frames are whole 16-pixel
  // blocks, the aperture is what the host asked for.
  const Outcome listed = run_frame_server({"--library", kCameraLibraryPath, "--list"});
  EXPECT_EQ(listed.status, 0u) << listed.err;
  EXPECT_EQ(listed.out,
            "type 0: NV12 frame 1280x720 aperture 1280x720 rate 30/1 sample 1382400\n"
            "type 1: NV12 frame 640x368 aperture 640x360 rate 30/1 sample 353280\n");
  EXPECT_EQ(listed.err, "");
  // Shutting the listed source down tells the host that the camera is not in use.
  EXPECT_EQ(host.next_line(), "idle");

  // No stream server answers the camera here, so no sample arrives: the requests stay pending.
  const Outcome streamed =
      run_frame_server({"--library", kCameraLibraryPath, "--format", "640x360@30/1", "--duration", "1"});
  EXPECT_EQ(streamed.status, 0u) << streamed.err;
  EXPECT_EQ(streamed.out,
            "start type 1: NV12 frame 640x368 aperture 640x360 rate 30/1 sample 353280\n"
            "source MENewStream S_OK\n"
            "source MESourceStarted S_OK\n"
            "stream MEStreamStarted S_OK\n"
            "source MESourceStopped S_OK\n"
            "stream MEStreamStopped S_OK\n"
            "samples 0\n");
  EXPECT_EQ(streamed.err, "");

  // Stop and Shutdown signal idle more than once; the host may print one line for several, and stops
  // after the first anyway.
  EXPECT_EQ(host.next_line(), "demand 640x360@30/1");
  EXPECT_EQ(host.next_line(), "idle");
  EXPECT_EQ(host.next_line(), std::nullopt) << "the host stops after three events";
  auto status = host.process->wait(kPatienceMs);
  ASSERT_TRUE(status && *status) << "the host did not exit";
  EXPECT_EQ(**status, 0u) << host.errors();
}

// The folder of a path in either separator, with the separator.
std::string folder_of(const std::string& path) {
  return path.substr(0, path.find_last_of("/\\") + 1);
}

TEST(CameraEndToEnd, FailuresEndTheFrameServerWithTheReason) {
  const auto object_namespace = own_object_namespace();
  const std::string library_file =
      std::string(kCameraLibraryPath).substr(folder_of(kCameraLibraryPath).size());
  const std::string missing = folder_of(kFrameServerPath) + "no-such-" + library_file;
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> reasons;
  } cases[] = {
      // By default the library is the one beside the program, where the build puts it. Without a host
      // there is no block to read, and the library says so beside its HRESULT.
      {{"--list"},
       {"quorv-frame-server: IClassFactory::CreateInstance failed: ", "redirected camera static config",
        "(0xC00D36B4)"}},
      {{"--library", missing, "--list"}, {"LoadLibraryW failed for " + missing}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run_frame_server(c.arguments);
    EXPECT_EQ(outcome.status, 1u) << c.arguments.back();
    EXPECT_EQ(outcome.out, "");
    for (const auto& reason : c.reasons) EXPECT_THAT(outcome.err, HasSubstr(reason));
  }
}

// The library's reason reaches the frame server's output whether the runtime originates it as a
// restricted error or, where it originates nothing (its call a stub), the library leaves a plain one.
TEST(CameraEndToEnd, TheLibrarysReasonArrivesWhicheverWayTheRuntimeReportsIt) {
  const auto object_namespace = own_object_namespace();
  const testing_support::TempFile world("world.json");
  std::ofstream(world.path()) << R"({"adapters": [], "windows": [], "console_session": 1,
                                    "failing_calls": [{"call": "RoOriginateErrorW", "error": 1}]})";
  const struct {
    const char* name;
    std::optional<std::string> world;
  } cases[] = {{"originated", std::nullopt}, {"nothing originated", world.string()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::ScopedEnv world_file("WINSIM_WORLD", c.world);
    const Outcome outcome = run_frame_server({"--library", kCameraLibraryPath, "--list"});
    EXPECT_EQ(outcome.status, 1u);
    EXPECT_THAT(outcome.err,
                HasSubstr("quorv-frame-server: IClassFactory::CreateInstance failed: OpenFileMappingW "
                          "failed for redirected camera static config: "));
    EXPECT_THAT(outcome.err, HasSubstr("(0xC00D36B4)"));
  }
}

}  // namespace
}  // namespace quorv::host
