#include "camera_host.h"

#include <gtest/gtest.h>
#include <platform/sim/call_script.h>
#include <platform/win32.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "windows_virtual_camera_source/camera_names.h"

namespace quorv::vcam::test {
namespace {

bool take(const OwnedHandle& event) {
  if (WaitForSingleObject(event.get(), 0) != WAIT_OBJECT_0) return false;
  ResetEvent(event.get());
  return true;
}

}  // namespace

std::size_t signals_of(const char* event_suffix) {
  std::size_t count = 0;
  for (const auto& call : winsim::RecordedCalls("OpenEventW")) {
    if (call.detail.find(event_suffix) != std::string::npos) ++count;
  }
  return count;
}

void use_private_object_namespace() {
  const std::string name = "vcam-test-" + std::to_string(getpid());
  setenv("WINSIM_OBJECT_NAMESPACE", name.c_str(), 1);
}

CameraHost::CameraHost(const Block& block)
    : mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(kStaticCameraConfigSize), kStaticConfigName)),
      demand_(CreateEventW(nullptr, TRUE, FALSE, kDemandEventName)),
      idle_(CreateEventW(nullptr, TRUE, FALSE, kIdleEventName)) {
  EXPECT_TRUE(mapping_ && demand_ && idle_) << "the host could not create its objects: " << GetLastError();
  view_ = static_cast<std::uint8_t*>(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  EXPECT_NE(view_, nullptr);
  overwrite(block);
}

CameraHost::~CameraHost() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
}

Block CameraHost::block() const {
  if (view_ == nullptr) return {};
  return Block(view_, view_ + kStaticCameraConfigSize);
}

void CameraHost::overwrite(const Block& block) {
  if (view_ != nullptr) std::memcpy(view_, block.data(), kStaticCameraConfigSize);
}

bool CameraHost::take_demand() {
  return take(demand_);
}
bool CameraHost::take_idle() {
  return take(idle_);
}

}  // namespace quorv::vcam::test
