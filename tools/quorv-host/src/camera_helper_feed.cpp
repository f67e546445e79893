#include "camera_helper_feed.h"

#include <platform/win32.h>

#include <algorithm>

#include "elementary_stream.h"

namespace quorv::host {
namespace {

// How long a helper that was asked to finish has to exit before the host stops waiting for it.
constexpr DWORD kHelperExitPatienceMs = 5000;

}  // namespace

std::vector<std::string> helper_options_for(const vcam::CameraFormat& format) {
  const std::uint32_t denominator = std::max<std::uint32_t>(format.frame_rate_den, 1);
  const std::uint32_t fps =
      std::max<std::uint32_t>((format.frame_rate_num + denominator / 2) / denominator, 1);
  return {"--codec",  "h264",
          "--width",  std::to_string(format.width),
          "--height", std::to_string(format.height),
          "--fps",    std::to_string(fps)};
}

std::expected<std::unique_ptr<CameraHelperFeed>, Error> CameraHelperFeed::start(
    const std::string& helper_path, const vcam::CameraFormat& format) {
  // The host's standard output carries its event lines, which the helper's log must not break up.
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  auto connection =
      HelperConnection::start(helper_path, helper_options_for(format), StandardHandles{errors, errors});
  if (!connection) return std::unexpected(connection.error().context("starting the helper failed"));
  return std::unique_ptr<CameraHelperFeed>(new CameraHelperFeed(std::move(*connection)));
}

CameraHelperFeed::~CameraHelperFeed() {
  connection_.close_control();
  connection_.close_frames();
  (void)connection_.process().wait(kHelperExitPatienceMs);
}

std::expected<void, Error> CameraHelperFeed::restart() {
  waiting_for_keyframe_ = true;
  // The helper's first frame is a keyframe; a camera that connects again needs a new one.
  if (connected_before_) {
    const std::lock_guard lock(control_mutex_);
    if (auto sent = connection_.send(encode::RequestKeyframe{}); !sent)
      return std::unexpected(sent.error().context("asking the helper for a keyframe failed"));
  }
  connected_before_ = true;
  return {};
}

std::expected<std::optional<CameraAccessUnit>, Error> CameraHelperFeed::next() {
  while (true) {
    auto frame = connection_.read_frame();
    if (!frame) return std::unexpected(frame.error().context("reading the helper's frames failed"));
    if (!*frame) return std::nullopt;
    const wgc_ipc::FramePacket& packet = **frame;
    if (waiting_for_keyframe_ && !packet.keyframe) continue;
    waiting_for_keyframe_ = false;
    return CameraAccessUnit{annex_b_bytes(packet), packet.keyframe, packet.pts_us};
  }
}

void CameraHelperFeed::interrupt() {
  const std::lock_guard lock(control_mutex_);
  connection_.close_control();
}

}  // namespace quorv::host
