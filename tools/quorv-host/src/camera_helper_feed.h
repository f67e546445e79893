#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "camera_feed.h"
#include "common/error.h"
#include "helper_connection.h"
#include "windows_virtual_camera_source/shared_config.h"

namespace quorv::host {

// The live H.264 of a helper that this feed starts at the chosen size and rate, and stops with it.
class CameraHelperFeed final : public CameraFeed {
 public:
  static std::expected<std::unique_ptr<CameraHelperFeed>, Error> start(const std::string& helper_path,
                                                                       const vcam::CameraFormat& format);
  ~CameraHelperFeed() override;

  std::expected<void, Error> restart() override;
  std::expected<std::optional<CameraAccessUnit>, Error> next() override;
  bool paced() const override { return false; }
  // Asks the helper to finish; it closes its frame pipe once its queued frames are out.
  void interrupt() override;

 private:
  explicit CameraHelperFeed(HelperConnection connection) : connection_(std::move(connection)) {}

  // interrupt() closes the control pipe from another thread than the one that asks for keyframes on it.
  std::mutex control_mutex_;
  HelperConnection connection_;
  bool connected_before_ = false;
  bool waiting_for_keyframe_ = true;
};

// The helper's options for a format: H.264 at its size, and its rate rounded to whole frames a second.
std::vector<std::string> helper_options_for(const vcam::CameraFormat& format);

}  // namespace quorv::host
