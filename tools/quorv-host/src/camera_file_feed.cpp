#include "camera_file_feed.h"

#include <algorithm>

#include "input_file.h"

namespace quorv::host {

std::expected<std::shared_ptr<const H264File>, Error> H264File::load(const std::string& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto file = std::make_shared<H264File>();
  file->bytes = std::move(*bytes);
  file->access_units = tools::split_access_units(file->bytes);
  const auto keyframe =
      std::ranges::find_if(file->access_units, [](const auto& unit) { return unit.keyframe; });
  if (keyframe == file->access_units.end())
    return std::unexpected(Error(path + " holds no IDR picture: the camera could not start decoding it"));
  file->first_keyframe = static_cast<std::size_t>(keyframe - file->access_units.begin());
  return file;
}

std::uint64_t frame_pts_us(std::uint64_t index, const vcam::CameraFormat& format) {
  const std::uint64_t numerator = std::max<std::uint32_t>(format.frame_rate_num, 1);
  const std::uint64_t denominator = std::max<std::uint32_t>(format.frame_rate_den, 1);
  return index * 1'000'000 * denominator / numerator;
}

std::expected<void, Error> CameraFileFeed::restart() {
  position_ = file_->first_keyframe;
  return {};
}

std::expected<std::optional<CameraAccessUnit>, Error> CameraFileFeed::next() {
  if (position_ >= file_->access_units.size()) {
    if (!loop_) return std::nullopt;
    position_ = file_->first_keyframe;
  }
  const auto& unit = file_->access_units[position_++];
  const auto begin = file_->bytes.begin() + static_cast<std::ptrdiff_t>(unit.offset);
  return CameraAccessUnit{{begin, begin + static_cast<std::ptrdiff_t>(unit.size)},
                          unit.keyframe,
                          frame_pts_us(frames_sent_++, format_)};
}

}  // namespace quorv::host
