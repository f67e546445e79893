// The host's camera side against a camera played by this test: it opens the block and the events as the
// camera library does, checks the offer, writes a chosen format back and signals demand, then idle.

#include "camera_host.h"

#include <gtest/gtest.h>
#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <cstdio>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "test_support/scoped_env.h"

namespace quorv::host {
namespace {

using vcam::CameraFormat;

constexpr const WCHAR* kConfigName = TEXT("Global\\quorv-redirected-camera-v2-config");
constexpr const WCHAR* kDemandName = TEXT("Global\\quorv-redirected-camera-v2-demand");
constexpr const WCHAR* kIdleName = TEXT("Global\\quorv-redirected-camera-v2-idle");

// The host creates its idle event last, so once it opens everything is there; a host that failed never
// gets there, and the bounded wait ends the test instead of hanging it.
OwnedHandle open_idle_when_ready() {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (OwnedHandle idle(OpenEventW(EVENT_MODIFY_STATE, FALSE, kIdleName)); idle) return idle;
    Sleep(10);
  }
  return {};
}

void signal(const WCHAR* name) {
  OwnedHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
  ASSERT_TRUE(event) << GetLastError();
  EXPECT_TRUE(SetEvent(event.get()));
}

std::string text_of(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  return text;
}

TEST(CameraHost, OffersTheFormatsAndPrintsEachDemandAndIdle) {
  const testing_support::ScopedEnv object_namespace(
      "WINSIM_OBJECT_NAMESPACE", "quorv-camera-host-test-" + std::to_string(GetCurrentProcessId()));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
  ASSERT_NE(out, nullptr);
  CameraOptions options;
  options.formats = {{1280, 720, 30, 1}, {640, 360, 30, 1}};
  options.max_events = 2;
  std::expected<void, Error> served;
  std::thread host([&] { served = serve_camera(options, out.get()); });

  const OwnedHandle idle = open_idle_when_ready();
  EXPECT_TRUE(idle);
  if (idle) {
    CameraOptions second = options;
    second.formats = {{320, 240, 15, 1}};
    const auto refused = serve_camera(second, out.get());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(),
              "the camera's configuration block exists already: another host serves it");

    OwnedHandle mapping(OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kConfigName));
    ASSERT_TRUE(mapping) << GetLastError();
    void* view =
        MapViewOfFile(mapping.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, vcam::kStaticCameraConfigSize);
    ASSERT_NE(view, nullptr) << GetLastError();
    const std::span block(static_cast<std::uint8_t*>(view), vcam::kStaticCameraConfigSize);
    EXPECT_EQ(vcam::read_offered_formats(block), options.formats);
    EXPECT_TRUE(vcam::write_current_format(block, {640, 360, 30, 1}));
    EXPECT_TRUE(UnmapViewOfFile(view));
    signal(kDemandName);
    signal(kIdleName);
  }
  host.join();

  ASSERT_TRUE(served) << served.error().chain();
  EXPECT_EQ(text_of(out.get()), "ready 1280x720@30/1 640x360@30/1\ndemand 640x360@30/1\nidle\n");
}

}  // namespace
}  // namespace quorv::host
