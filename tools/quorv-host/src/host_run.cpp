#include "host_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "control_sender.h"
#include "environment_block.h"
#include "helper_connection.h"
#include "progress_line.h"
#include "stream_outputs.h"

namespace quorv::host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kProgressInterval(250);

// What the frame reader thread shares with the thread that steers the helper.
struct ReadProgress {
  std::mutex mutex;
  std::condition_variable changed;
  ProgressSnapshot counters;
  std::optional<Clock::time_point> first_frame;
  bool ended = false;

  std::optional<milliseconds> since_first_frame(Clock::time_point now) const {
    if (!first_frame) return std::nullopt;
    return std::chrono::duration_cast<milliseconds>(now - *first_frame);
  }
};

}  // namespace

int host_exit_status(const HostReport& report) {
  return report.helper_terminated_after_ms ? kHelperDidNotExit : static_cast<int>(report.helper_exit_status);
}

std::expected<HostReport, Error> run_host(const HostOptions& options, const StandardHandles& standard,
                                          StatusOutput* status) {
  // The helper refuses a codec or HDR value it does not know, and reports that itself; the host only
  // needs the format for the files it writes.
  auto format = stream_format_of(options.helper_options);
  if (!format && (options.stream_path || options.png_path))
    return std::unexpected(format.error().context("cannot tell what the helper will stream"));
  auto outputs = StreamOutputs::open(options, format.value_or(StreamFormat{}));
  if (!outputs) return std::unexpected(outputs.error());
  std::vector<WCHAR> environment;
  if (!options.environment.empty()) {
    auto block = environment_block_with(options.environment);
    if (!block) return std::unexpected(block.error());
    environment = std::move(*block);
  }
  auto connection =
      HelperConnection::start(options.helper_path, options.helper_options, standard, std::move(environment));
  if (!connection) return std::unexpected(connection.error());

  HostReport report;
  if (format) report.format = *format;
  report.stream_file = outputs->stream_file();
  ReadProgress progress;
  ControlSender controls(*connection, options.controls, status);
  const auto start = Clock::now();
  // Messages scheduled at frame 0 go before any frame.
  controls.send_due(0, std::nullopt);

  std::thread reader([&] {
    while (true) {
      auto frame = connection->read_frame();
      // Nothing reads the frame pipe after this. Closed now, it fails the helper's next write; left open,
      // a helper still streaming blocks on the full pipe while this host waits for it to exit.
      if (!frame) connection->close_frames();
      if (!frame || !*frame) {
        std::lock_guard lock(progress.mutex);
        if (!frame) report.read_error = frame.error().chain();
        progress.ended = true;
        progress.changed.notify_all();
        return;
      }
      const wgc_ipc::FramePacket& packet = **frame;
      report.stream.add(packet);
      outputs->add(packet);
      const auto now = Clock::now();
      std::optional<milliseconds> since_first;
      {
        std::lock_guard lock(progress.mutex);
        if (!progress.first_frame) progress.first_frame = now;
        since_first = progress.since_first_frame(now);
      }
      // Before the count is published: a frame limit reached with this frame must not close the control
      // pipe ahead of the messages due at it.
      controls.send_due(report.stream.frames, since_first);
      std::lock_guard lock(progress.mutex);
      progress.counters = {now, report.stream.frames, report.stream.keyframes, report.stream.bytes};
      progress.changed.notify_all();
    }
  });

  // Timed messages, the progress line and closing the control pipe stay on this thread.
  const auto deadline = start + milliseconds(options.duration_ms);
  ProgressSnapshot shown{start};
  auto next_progress = start + kProgressInterval;
  std::uint64_t frames_seen = 0;
  const auto stop_reached = [&] {
    return progress.ended ||
           (options.stop_after_frames != 0 && progress.counters.frames >= options.stop_after_frames);
  };
  while (true) {
    std::unique_lock lock(progress.mutex);
    auto wake = deadline;
    if (const auto next = controls.next_time(); next && progress.first_frame)
      wake = std::min(wake, *progress.first_frame + *next);
    if (status != nullptr && status->shows_progress()) wake = std::min(wake, next_progress);
    progress.changed.wait_until(lock, wake,
                                [&] { return stop_reached() || progress.counters.frames != frames_seen; });
    frames_seen = progress.counters.frames;
    const auto now = Clock::now();
    const bool stop = stop_reached() || now >= deadline;
    const auto since_first = progress.since_first_frame(now);
    ProgressSnapshot counters = progress.counters;
    lock.unlock();

    controls.send_due(frames_seen, since_first);
    if (status != nullptr && now >= next_progress) {
      counters.at = now;
      status->progress(progress_text(counters, shown));
      shown = counters;
      next_progress = now + kProgressInterval;
    }
    if (stop) break;
  }
  controls.close();
  // The reader drains the frames the helper still writes meanwhile. A helper that hangs keeps the frame
  // pipe open too, so the wait is bounded; terminating it ends both.
  auto exit_code = connection->process().wait(options.exit_wait_ms);
  if (exit_code && !*exit_code) {
    // One that ends by itself in the meantime cannot be terminated, and its own status is read below.
    if (connection->process().terminate(kTerminatedHelperExitCode))
      report.helper_terminated_after_ms = options.exit_wait_ms;
    exit_code = connection->process().wait();
  }
  // With the helper gone its end of the frame pipe is closed, so the reader sees the end.
  reader.join();
  if (!exit_code) return std::unexpected(exit_code.error());
  if (status != nullptr) status->finish();
  report.controls_sent = controls.take_sent();
  report.controls_not_sent = controls.take_not_sent();
  report.control_error = controls.error();
  report.helper_exit_status = exit_code->value_or(STILL_ACTIVE);
  outputs->finish();
  report.output_error = outputs->error();
  return report;
}

}  // namespace quorv::host
