#pragma once

// The host service's side of the camera, in the test process: the shared block and the demand and idle
// events under their real names, in a namespace of this test process's own.

#include <platform/owned_handle.h>

#include <cstdint>

#include "static_config_block.h"

namespace quorv::vcam::test {

// The formats the tests offer, and the events' names without the namespace prefix.
inline constexpr CameraFormat k720p30{1280, 720, 30, 1};
inline constexpr CameraFormat k360p30{640, 360, 30, 1};
inline constexpr const char* kDemand = "quorv-redirected-camera-v2-demand";
inline constexpr const char* kIdle = "quorv-redirected-camera-v2-idle";

class CameraHost {
 public:
  explicit CameraHost(const Block& block);
  CameraHost(const CameraHost&) = delete;
  CameraHost& operator=(const CameraHost&) = delete;
  ~CameraHost();

  Block block() const;
  void overwrite(const Block& block);

  // Whether the camera set the event since the last look; looking resets it (the events are manual-reset
  // so that a set is never lost between looks).
  bool take_demand();
  bool take_idle();

 private:
  OwnedHandle mapping_;
  std::uint8_t* view_ = nullptr;
  OwnedHandle demand_;
  OwnedHandle idle_;
};

// How many times the camera signalled the named event (by opening it) since recording started.
std::size_t signals_of(const char* event_suffix);

// Gives this process its own names for the stand-in's named objects, so that tests running in parallel do
// not see each other's hosts. Called once before the first host.
void use_private_object_namespace();

}  // namespace quorv::vcam::test
