#include "camera_pipe_server.h"

#include <platform/win32.h>

#include <chrono>
#include <optional>
#include <string>

#include "camera_security.h"
#include "common/system_error.h"

namespace quorv::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const WCHAR* kPipeName = TEXT("\\\\.\\pipe\\quorv-redirected-camera-h264");
// Room for several access units, so that a camera busy decoding one does not hold up the next write.
constexpr DWORD kPipeBufferBytes = 1 << 20;

}  // namespace

std::expected<std::unique_ptr<CameraPipeServer>, Error> CameraPipeServer::start(
    const vcam::EncodedStreamHeader& header, std::unique_ptr<CameraFeed> feed, std::FILE* errors) {
  // One instance: the camera has one connection at a time, and a second server gets ERROR_PIPE_BUSY
  // instead of taking over.
  auto security = CameraObjectSecurity::granting(kCameraPipeRights);
  if (!security) return std::unexpected(std::move(security.error()));
  OwnedHandle pipe(CreateNamedPipeW(kPipeName, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                    kPipeBufferBytes, 0, 0, security->attributes()));
  if (!pipe)
    return std::unexpected(last_win32_error().context("CreateNamedPipeW failed for the camera's pipe"));
  OwnedHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop) return std::unexpected(last_win32_error().context("CreateEventW failed"));
  return std::unique_ptr<CameraPipeServer>(
      new CameraPipeServer(header, std::move(feed), std::move(pipe), std::move(stop), errors));
}

CameraPipeServer::CameraPipeServer(const vcam::EncodedStreamHeader& header, std::unique_ptr<CameraFeed> feed,
                                   OwnedHandle pipe, OwnedHandle stop, std::FILE* errors)
    : header_(header),
      feed_(std::move(feed)),
      pipe_(std::move(pipe)),
      stop_(std::move(stop)),
      errors_(errors) {
  thread_ = std::thread([this] { serve(); });
}

CameraPipeServer::~CameraPipeServer() {
  stopping_ = true;
  SetEvent(stop_.get());
  feed_->interrupt();
  // A server waiting in ConnectNamedPipe only wakes for a client: this one. When the camera holds the
  // instance, or serving has ended, opening fails, and nothing waits for a client anyway.
  const OwnedHandle wake(CreateFileW(kPipeName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  thread_.join();
}

void CameraPipeServer::serve() {
  while (!stopping_) {
    if (!ConnectNamedPipe(pipe_.get(), nullptr)) {
      const DWORD error = GetLastError();
      // A client that came and went before the call: the instance wants disconnecting first.
      if (error == ERROR_NO_DATA) {
        DisconnectNamedPipe(pipe_.get());
        continue;
      }
      if (error != ERROR_PIPE_CONNECTED) {
        std::fprintf(errors_, "quorv-host camera: %s\n",
                     win32_error(error).context("ConnectNamedPipe failed").chain().c_str());
        break;
      }
    }
    if (stopping_) break;
    auto end = serve_connection();
    DisconnectNamedPipe(pipe_.get());
    if (!end) {
      std::fprintf(errors_, "quorv-host camera: %s\n", end.error().chain().c_str());
      break;
    }
    if (*end != ConnectionEnd::CameraGone) break;
  }
  // Closed here, so that the camera's next attempt finds no pipe rather than one nobody serves.
  pipe_.reset();
}

std::expected<CameraPipeServer::ConnectionEnd, Error> CameraPipeServer::serve_connection() {
  if (auto restarted = feed_->restart(); !restarted) return std::unexpected(restarted.error());
  if (!write(vcam::encode_encoded_stream_header(header_))) return ConnectionEnd::CameraGone;
  std::optional<std::uint64_t> first_pts;
  const auto started = Clock::now();
  while (true) {
    auto unit = feed_->next();
    if (stopping_) return ConnectionEnd::Stopping;
    if (!unit) return std::unexpected(unit.error());
    if (!*unit) return ConnectionEnd::FeedEnded;
    if ((*unit)->bytes.empty() || (*unit)->bytes.size() > vcam::kMaxAccessUnitLength) {
      return std::unexpected(Error("an access unit of " + std::to_string((*unit)->bytes.size()) +
                                   " bytes is more than the camera takes"));
    }
    if (feed_->paced()) {
      // Each unit leaves when its pts is due, counted from the connection's first.
      if (!first_pts) first_pts = (*unit)->pts_us;
      const auto due = started + std::chrono::microseconds((*unit)->pts_us - *first_pts);
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
      if (wait > 0 && WaitForSingleObject(stop_.get(), static_cast<DWORD>(wait)) == WAIT_OBJECT_0)
        return ConnectionEnd::Stopping;
    }
    const vcam::AccessUnitHeader header{static_cast<std::uint32_t>((*unit)->bytes.size()),
                                        (*unit)->keyframe ? vcam::kAccessUnitKeyframe : 0u, (*unit)->pts_us};
    if (!write(vcam::encode_access_unit_header(header)) || !write((*unit)->bytes))
      return ConnectionEnd::CameraGone;
  }
}

bool CameraPipeServer::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(pipe_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

}  // namespace quorv::host
