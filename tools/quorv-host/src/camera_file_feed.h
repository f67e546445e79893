#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "camera_feed.h"
#include "common/error.h"
#include "h264_access_units.h"
#include "windows_virtual_camera_source/shared_config.h"

namespace quorv::host {

// An H.264 Annex B file cut into access units, read once when the host starts so that a missing or
// unusable file stops it before it offers the camera anything.
struct H264File {
  std::vector<std::uint8_t> bytes;
  std::vector<tools::AccessUnitBounds> access_units;
  std::size_t first_keyframe = 0;  // where every connection starts

  // Refuses a file that cannot be read or holds no IDR picture.
  static std::expected<std::shared_ptr<const H264File>, Error> load(const std::string& path);
};

// The presentation time of the frame at `index` of a stream at this rate: frames are 1/rate apart.
std::uint64_t frame_pts_us(std::uint64_t index, const vcam::CameraFormat& format);

// The file's access units from its first IDR picture, one frame at the format's rate each; with `loop`
// the file starts over at its end, and the pts keep counting.
class CameraFileFeed final : public CameraFeed {
 public:
  CameraFileFeed(std::shared_ptr<const H264File> file, const vcam::CameraFormat& format, bool loop)
      : file_(std::move(file)), format_(format), loop_(loop) {}

  std::expected<void, Error> restart() override;
  std::expected<std::optional<CameraAccessUnit>, Error> next() override;
  bool paced() const override { return true; }

 private:
  std::shared_ptr<const H264File> file_;
  vcam::CameraFormat format_;
  bool loop_;
  std::size_t position_ = 0;
  std::uint64_t frames_sent_ = 0;
};

}  // namespace quorv::host
