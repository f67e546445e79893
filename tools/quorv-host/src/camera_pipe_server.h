#pragma once

#include <platform/owned_handle.h>

#include <atomic>
#include <cstdio>
#include <expected>
#include <memory>
#include <thread>

#include "camera_feed.h"
#include "common/error.h"
#include "windows_virtual_camera_source/encoded_stream.h"

namespace quorv::host {

// Serves the camera's encoded-stream pipe from a feed on a thread of its own, from a demand to the idle
// that follows: every connection gets the stream header and the feed from a keyframe on. A camera that
// goes away is waited for again; the end of the feed ends the serving.
class CameraPipeServer {
 public:
  // Creates the pipe (a failure, such as another server holding the name, is returned here) and starts
  // serving. Failures after that are reported on `errors`.
  static std::expected<std::unique_ptr<CameraPipeServer>, Error> start(
      const vcam::EncodedStreamHeader& header, std::unique_ptr<CameraFeed> feed, std::FILE* errors);
  CameraPipeServer(const CameraPipeServer&) = delete;
  CameraPipeServer& operator=(const CameraPipeServer&) = delete;
  // Stops serving and closes the connection.
  ~CameraPipeServer();

 private:
  enum class ConnectionEnd { CameraGone, FeedEnded, Stopping };

  CameraPipeServer(const vcam::EncodedStreamHeader& header, std::unique_ptr<CameraFeed> feed,
                   OwnedHandle pipe, OwnedHandle stop, std::FILE* errors);
  void serve();
  std::expected<ConnectionEnd, Error> serve_connection();
  // False when the camera is gone.
  bool write(std::span<const std::uint8_t> bytes);

  const vcam::EncodedStreamHeader header_;
  std::unique_ptr<CameraFeed> feed_;
  OwnedHandle pipe_;
  OwnedHandle stop_;  // manual-reset: set once, when serving stops
  std::FILE* errors_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quorv::host
