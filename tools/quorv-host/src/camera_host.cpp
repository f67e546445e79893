#include "camera_host.h"

#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "camera_file_feed.h"
#include "camera_format_text.h"
#include "camera_helper_feed.h"
#include "camera_pipe_server.h"
#include "camera_security.h"
#include "common/system_error.h"

namespace quorv::host {
namespace {

constexpr const WCHAR* kConfigName = TEXT("Global\\quorv-redirected-camera-v2-config");
constexpr const WCHAR* kDemandName = TEXT("Global\\quorv-redirected-camera-v2-demand");
constexpr const WCHAR* kIdleName = TEXT("Global\\quorv-redirected-camera-v2-idle");

using Block = std::array<std::uint8_t, vcam::kStaticCameraConfigSize>;

// A mapped view, unmapped when it goes.
class MappedView {
 public:
  explicit MappedView(void* address) : address_(address) {}
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;
  ~MappedView() {
    if (address_ != nullptr) UnmapViewOfFile(address_);
  }
  std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(address_); }

 private:
  void* address_;
};

// An object this host creates: one that exists already belongs to another host, whose block or events
// this one would take over unnoticed. Only a new object clears the last error, so it is cleared first.
template <class Create>
std::expected<OwnedHandle, Error> create_named(Create create, const char* call, const char* what) {
  SetLastError(ERROR_SUCCESS);
  OwnedHandle owned(create());
  const DWORD error = GetLastError();
  if (!owned)
    return std::unexpected(win32_error(error).context(std::string(call) + " failed for the " + what));
  if (error == ERROR_ALREADY_EXISTS)
    return std::unexpected(
        Error(std::string("the camera's ") + what + " exists already: another host serves it"));
  return owned;
}

// Auto-reset: a wait that wakes takes the signal with it, so no set that arrives while this host prints is
// lost to a ResetEvent, and sets that pile up meanwhile (the camera sets idle twice for one stop) show as
// one line.
std::expected<OwnedHandle, Error> create_event(const WCHAR* name, const char* what) {
  auto security = CameraObjectSecurity::granting(kCameraEventRights);
  if (!security) return std::unexpected(std::move(security.error()));
  return create_named([&] { return CreateEventW(security->attributes(), FALSE, FALSE, name); },
                      "CreateEventW", what);
}

// Milliseconds left until the deadline for a wait, INFINITE without one.
DWORD wait_time(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  if (!deadline) return INFINITE;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// Makes the feed for a demanded format; empty when the host serves no stream.
using FeedMaker = std::function<std::expected<std::unique_ptr<CameraFeed>, Error>(const vcam::CameraFormat&)>;

// The file is read here, before the host offers anything, so that a bad one ends the host at once.
std::expected<FeedMaker, Error> feed_maker(const CameraOptions& options) {
  if (options.h264_path) {
    auto file = H264File::load(*options.h264_path);
    if (!file) return std::unexpected(std::move(file.error()));
    return [file = std::move(*file), loop = options.loop](
               const vcam::CameraFormat& format) -> std::expected<std::unique_ptr<CameraFeed>, Error> {
      return std::make_unique<CameraFileFeed>(file, format, loop);
    };
  }
  if (options.helper_path) {
    return [path = *options.helper_path](
               const vcam::CameraFormat& format) -> std::expected<std::unique_ptr<CameraFeed>, Error> {
      auto feed = CameraHelperFeed::start(path, format);
      if (!feed) return std::unexpected(std::move(feed.error()));
      return std::unique_ptr<CameraFeed>(std::move(*feed));
    };
  }
  return FeedMaker();
}

// Serves the pipe for the chosen format, after whatever served it before has stopped.
std::unique_ptr<CameraPipeServer> serve_pipe(const FeedMaker& make_feed, const vcam::CameraFormat& format) {
  auto feed = make_feed(format);
  std::expected<std::unique_ptr<CameraPipeServer>, Error> server =
      feed ? CameraPipeServer::start(
                 {format.width, format.height, format.frame_rate_num, format.frame_rate_den},
                 std::move(*feed), stderr)
           : std::unexpected(std::move(feed.error()));
  if (!server) {
    // The camera keeps asking for the pipe while it runs; the host goes on to its next event.
    std::fprintf(stderr, "quorv-host camera: %s\n", server.error().chain().c_str());
    return nullptr;
  }
  return std::move(*server);
}

}  // namespace

LineOutput flushed_lines(std::FILE* out) {
  return [out](const std::string& line) {
    std::fputs((line + "\n").c_str(), out);
    std::fflush(out);
  };
}

std::expected<void, Error> serve_camera(const CameraOptions& options, const LineOutput& print_line) {
  auto make_feed = feed_maker(options);
  if (!make_feed) return std::unexpected(std::move(make_feed.error()));
  std::unique_ptr<CameraPipeServer> server;

  Block block{};
  if (auto encoded = vcam::encode_static_camera_config(options.formats, block); !encoded)
    return std::unexpected(std::move(encoded.error()));

  auto security = CameraObjectSecurity::granting(kCameraConfigRights);
  if (!security) return std::unexpected(std::move(security.error()));
  auto mapping = create_named(
      [&] {
        return CreateFileMappingW(INVALID_HANDLE_VALUE, security->attributes(), PAGE_READWRITE, 0,
                                  static_cast<DWORD>(vcam::kStaticCameraConfigSize), kConfigName);
      },
      "CreateFileMappingW", "configuration block");
  if (!mapping) return std::unexpected(std::move(mapping.error()));
  MappedView view(MapViewOfFile(mapping->get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, block.size()));
  if (view.bytes() == nullptr) return std::unexpected(last_win32_error().context("MapViewOfFile failed"));
  std::copy(block.begin(), block.end(), view.bytes());

  auto demand = create_event(kDemandName, "demand event");
  if (!demand) return std::unexpected(std::move(demand.error()));
  auto idle = create_event(kIdleName, "idle event");
  if (!idle) return std::unexpected(std::move(idle.error()));
  // Idle comes first in the wait. A restart of the camera (Stop, which sets idle twice, then Start) leaves
  // both pending, and the demand is the newer: handled last, it keeps the pipe served. The other order, a
  // start then a stop before this host looked, only leaves the pipe served until the next idle, with no
  // camera connecting meanwhile.
  const std::array<HANDLE, 2> events{idle->get(), demand->get()};

  std::string ready = "ready";
  for (const auto& format : options.formats) ready += " " + tools::camera_format_text(format);
  print_line(ready);

  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (options.duration_seconds)
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*options.duration_seconds);
  for (std::uint64_t seen = 0; !options.max_events || seen < *options.max_events; ++seen) {
    const DWORD woken =
        WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, wait_time(deadline));
    if (woken == WAIT_TIMEOUT) return {};
    if (woken == WAIT_OBJECT_0) {
      server.reset();
      print_line("idle");
      continue;
    }
    if (woken != WAIT_OBJECT_0 + 1)
      return std::unexpected(last_win32_error().context("WaitForMultipleObjects failed"));
    // The camera writes the chosen format before it sets the event, and the wait orders the two.
    std::copy_n(view.bytes(), block.size(), block.begin());
    auto chosen = vcam::read_current_format(block);
    if (!chosen) return std::unexpected(chosen.error().context("the camera's configuration block changed"));
    print_line("demand " + tools::camera_format_text(*chosen));
    if (*make_feed) {
      server.reset();
      server = serve_pipe(*make_feed, *chosen);
    }
  }
  return {};
}

}  // namespace quorv::host
