#include "host_run.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "control_script.h"
#include "helper_connection.h"

namespace quorv::host {
namespace {

// What the frame reader thread shares with the thread that steers the helper.
struct ReadProgress {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t frames = 0;
  bool ended = false;
};

}  // namespace

std::expected<HostReport, Error> run_host(const HostOptions& options, const StandardHandles& standard) {
  auto connection = HelperConnection::start(options.helper_path, options.helper_options, standard);
  if (!connection) return std::unexpected(connection.error());

  HostReport report;
  ReadProgress progress;
  std::thread reader([&] {
    while (true) {
      auto frame = connection->read_frame();
      // Nothing reads the frame pipe after this. Closed now, it fails the helper's next write; left open,
      // a helper still streaming blocks on the full pipe while this host waits for it to exit.
      if (!frame) connection->close_frames();
      std::lock_guard lock(progress.mutex);
      if (!frame) report.read_error = frame.error().chain();
      if (!frame || !*frame) {
        progress.ended = true;
        progress.changed.notify_all();
        return;
      }
      const wgc_ipc::FramePacket& packet = **frame;
      ++report.frames;
      if (packet.keyframe) ++report.keyframes;
      report.payload_bytes += packet.data.size();
      report.last_frame_index = packet.frame_index;
      report.last_capabilities = packet.capabilities;
      progress.frames = report.frames;
      progress.changed.notify_all();
    }
  });

  // Control pipe writes and its closing stay on this thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.duration_ms);
  {
    std::unique_lock lock(progress.mutex);
    progress.changed.wait_until(
        lock, deadline, [&] { return progress.ended || progress.frames >= options.control_after_frames; });
  }
  for (const auto& control : options.controls) {
    auto sent = connection->send(control);
    if (!sent) {
      report.control_error = "sending " + describe_control(control) + " failed: " + sent.error().chain();
      break;
    }
    ++report.controls_sent;
  }
  {
    std::unique_lock lock(progress.mutex);
    progress.changed.wait_until(lock, deadline, [&] {
      return progress.ended ||
             (options.stop_after_frames != 0 && progress.frames >= options.stop_after_frames);
    });
  }
  connection->close_control();
  reader.join();
  auto status = connection->process().wait();
  if (!status) return std::unexpected(status.error());
  report.helper_exit_status = status->value_or(STILL_ACTIVE);
  return report;
}

std::string summarize(const HostReport& report) {
  std::string text = "helper exit status: " + std::to_string(report.helper_exit_status) + "\n";
  text += "frames: " + std::to_string(report.frames) + " (keyframes " + std::to_string(report.keyframes) +
          ", payload bytes " + std::to_string(report.payload_bytes) + ")\n";
  if (report.last_frame_index) {
    char capabilities[16];
    std::snprintf(capabilities, sizeof capabilities, "0x%02X", report.last_capabilities);
    text += "last frame index: " + std::to_string(*report.last_frame_index) + ", capabilities " +
            capabilities + "\n";
  }
  text += "control messages sent: " + std::to_string(report.controls_sent) + "\n";
  if (report.control_error) text += "control pipe: " + *report.control_error + "\n";
  if (report.read_error) text += "frame pipe: " + *report.read_error + "\n";
  return text;
}

}  // namespace quorv::host
