// The camera with real processes: the reference host serves the camera's side of the host, the frame
// server loads the camera library, lists its media types, starts one and stops it, and the host reports
// the demand with the chosen format and the idle that follows. Each test process has an object namespace
// of its own, which both children inherit, so that tests running side by side never meet.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support/pipes.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_file.h"

extern const char* const kHostPath;
extern const char* const kFrameServerPath;
extern const char* const kCameraLibraryPath;

namespace quorv::host {
namespace {

using testing::HasSubstr;
using testing_support::create_output_file;
using testing_support::Inheritable;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempFile;

// Far beyond what any run here takes; only a hang reaches it.
constexpr DWORD kPatienceMs = 60000;

ScopedEnv own_object_namespace() {
  return ScopedEnv("WINSIM_OBJECT_NAMESPACE", "quorv-camera-e2e-" + std::to_string(GetCurrentProcessId()));
}

struct Outcome {
  DWORD status = 0;
  std::string out;
  std::string err;
};

// Runs the frame server with these arguments to its end; its output goes through files.
Outcome run_frame_server(const std::vector<std::string>& arguments) {
  const TempFile out_file("frame-server.out");
  const TempFile err_file("frame-server.err");
  Outcome outcome;
  {
    const OwnedHandle out = create_output_file(out_file.path(), Inheritable::Yes);
    const OwnedHandle err = create_output_file(err_file.path(), Inheritable::Yes);
    auto child = ChildProcess::start(kFrameServerPath, arguments, StandardHandles{out.get(), err.get()});
    EXPECT_TRUE(child) << child.error().chain();
    if (child) {
      auto status = child->wait(kPatienceMs);
      EXPECT_TRUE(status && *status) << "the frame server did not exit";
      if (status && *status) outcome.status = **status;
    }
  }
  outcome.out = read_file(out_file.path());
  outcome.err = read_file(err_file.path());
  return outcome;
}

// One line from a pipe, without its line break; nullopt once the writer is gone first.
std::optional<std::string> read_line(HANDLE pipe) {
  std::string line;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(pipe, &c, 1, &got, nullptr) && got == 1) {
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

TEST(CameraEndToEnd, TheHostSeesTheChosenFormatAndTheIdleAfterStop) {
  const ScopedEnv object_namespace = own_object_namespace();
  PipePair host_out = testing_support::make_pipe(PipeInheritance::WriteEnd);
  const TempFile host_err_file("host.err");
  auto host = [&] {
    const OwnedHandle err = create_output_file(host_err_file.path(), Inheritable::Yes);
    return ChildProcess::start(kHostPath,
                               {"camera", "--formats", "1280x720@30,640x360@30/1", "--events", "3"},
                               StandardHandles{host_out.write.get(), err.get()});
  }();
  ASSERT_TRUE(host) << host.error().chain();
  // Only the host writes to the pipe now, so it ends when the host does.
  host_out.write.reset();
  ASSERT_EQ(read_line(host_out.read.get()), "ready 1280x720@30/1 640x360@30/1")
      << read_file(host_err_file.path());

  // The current format first; the same format among the entries is offered once. Frames are whole 16-pixel
  // blocks, the aperture is what the host asked for.
  const Outcome listed = run_frame_server({"--library", kCameraLibraryPath, "--list"});
  EXPECT_EQ(listed.status, 0u) << listed.err;
  EXPECT_EQ(listed.out,
            "type 0: NV12 frame 1280x720 aperture 1280x720 rate 30/1 sample 1382400\n"
            "type 1: NV12 frame 640x368 aperture 640x360 rate 30/1 sample 353280\n");
  EXPECT_EQ(listed.err, "");
  // Shutting the listed source down tells the host that the camera is not in use.
  EXPECT_EQ(read_line(host_out.read.get()), "idle");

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
  EXPECT_EQ(read_line(host_out.read.get()), "demand 640x360@30/1");
  EXPECT_EQ(read_line(host_out.read.get()), "idle");
  EXPECT_EQ(read_line(host_out.read.get()), std::nullopt) << "the host stops after three events";
  auto status = host->wait(kPatienceMs);
  ASSERT_TRUE(status && *status) << "the host did not exit";
  EXPECT_EQ(**status, 0u) << read_file(host_err_file.path());
}

// The folder of a path in either separator, with the separator.
std::string folder_of(const std::string& path) {
  return path.substr(0, path.find_last_of("/\\") + 1);
}

TEST(CameraEndToEnd, FailuresEndTheFrameServerWithTheReason) {
  const ScopedEnv object_namespace = own_object_namespace();
  const std::string library_file =
      std::string(kCameraLibraryPath).substr(folder_of(kCameraLibraryPath).size());
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> reasons;
  } cases[] = {
      // Without a host there is no block to read, and the library says so beside its HRESULT.
      {{"--library", kCameraLibraryPath, "--list"},
       {"quorv-frame-server: IClassFactory::CreateInstance failed: ", "redirected camera static config",
        "(0xC00D36B4)"}},
      // By default the library is the one beside the program, which the build tree does not have.
      {{"--list"}, {"LoadLibraryW failed for " + folder_of(kFrameServerPath) + library_file}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run_frame_server(c.arguments);
    EXPECT_EQ(outcome.status, 1u) << c.arguments.back();
    EXPECT_EQ(outcome.out, "");
    for (const auto& reason : c.reasons) EXPECT_THAT(outcome.err, HasSubstr(reason));
  }
}

}  // namespace
}  // namespace quorv::host
