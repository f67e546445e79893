#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "common/error.h"

namespace quorv::host {

// One access unit as the camera's pipe carries it.
struct CameraAccessUnit {
  std::vector<std::uint8_t> bytes;  // Annex B, sequence headers included when it is a keyframe
  bool keyframe = false;
  std::uint64_t pts_us = 0;
};

// Where the access units the host sends the camera come from.
class CameraFeed {
 public:
  virtual ~CameraFeed() = default;

  // Starts a new connection: the camera's decoder starts afresh, so the next unit is a keyframe.
  virtual std::expected<void, Error> restart() = 0;
  // The next access unit; nullopt once the stream has ended. May block until a live source has one.
  virtual std::expected<std::optional<CameraAccessUnit>, Error> next() = 0;
  // A stored stream is sent at the pace of its pts; a live one as fast as it comes.
  virtual bool paced() const = 0;
  // Called from another thread: a next() that waits on the source returns soon after.
  virtual void interrupt() {}
};

}  // namespace quorv::host
