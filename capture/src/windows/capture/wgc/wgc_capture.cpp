#include "windows/capture/wgc/wgc_capture.h"

#include <platform/winrt.h>

#include <spdlog/spdlog.h>

#include <optional>
#include <utility>

#include "common/system_error.h"
#include "windows/capture/wgc/capture_objects.h"
#include "windows/capture/wgc/console_user_identity.h"
#include "windows/capture/wgc/frame_drain.h"
#include "windows/capture/wgc/frame_pacer.h"
#include "windows/capture/wgc/runtime_apartment.h"
#include "windows/capture/wgc/wgc_log.h"

namespace quorv::capture {
namespace {

constexpr std::chrono::milliseconds kPollWait{1};
constexpr std::chrono::milliseconds kRecreateWait{2};

// The monitor of the session's output, or the primary one when that output cannot be found any more.
std::expected<HMONITOR, Error> capture_monitor(ID3D11Device* device, std::uint32_t output_index) {
  auto monitor = output_monitor(device, output_index);
  if (monitor) return *monitor;
  wgc_log().warn(
      "WGC could not resolve DXGI output index {} on the selected adapter ({}); falling back to primary "
      "monitor",
      output_index, monitor.error().chain());
  const HMONITOR primary = MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY);
  if (primary == nullptr)
    return std::unexpected(hresult_error(E_FAIL, "primary monitor lookup returned null HMONITOR"));
  return primary;
}

std::expected<void, Error> capture_frames(VideoCaptureInputs& inputs, const CaptureClock& clock) {
  auto device = capture_device(inputs.device.Get());
  if (!device) return std::unexpected(std::move(device.error()));
  auto monitor = capture_monitor(inputs.device.Get(), inputs.output_index);
  if (!monitor) return std::unexpected(std::move(monitor.error()));
  const CaptureSettings settings{.hdr = inputs.hdr, .capture_cursor = inputs.capture_cursor};
  auto objects = start_capture(device->Get(), *monitor, settings);
  if (!objects) return std::unexpected(std::move(objects.error()));

  const std::uint32_t format = inputs.hdr ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_B8G8R8A8_UNORM;
  FramePacer pacer(inputs.frame_rate_num, inputs.frame_rate_den, clock.now());
  std::optional<PoolFrame> latest;
  for (;;) {
    if (!inputs.running->load(std::memory_order_acquire)) {
      wgc_log().info("WGC frame collection finished");
      return {};
    }
    Drain drain = drain_pool(objects->pool.Get());
    if (drain.failure) {
      wgc_log().warn("WGC frame acquisition failed (code={:#010x}, error={}), recreating session",
                     static_cast<std::uint32_t>(drain.failure->code), drain.failure->error.chain());
      auto restarted = start_capture(device->Get(), objects->monitor, settings);
      if (!restarted) return std::unexpected(std::move(restarted.error()));
      *objects = std::move(*restarted);
      clock.sleep(kRecreateWait);
      continue;
    }
    if (drain.newest) latest = std::move(drain.newest);
    if (!latest || !pacer.due(clock.now())) {
      clock.sleep(kPollWait);
      continue;
    }
    CapturedFrame frame{.texture = latest->texture,
                        .timestamp = pacer.timestamp(),
                        .duration = pacer.duration(),
                        .keep_alive = latest->owner,
                        .format = format};
    auto refused = inputs.frames.try_send(std::move(frame));
    if (!refused) {
      latest.reset();
      pacer.sent(clock.now());
      continue;
    }
    if (refused->status == TrySendStatus::Closed) {
      wgc_log().warn("WGC channel closed during frame send");
      return {};
    }
    // The encoder still has the previous frame; this one waits, and a newer one may take its place.
    clock.sleep(kPollWait);
  }
}

}  // namespace

CaptureClock precise_clock() {
  return CaptureClock{
      .now = [] { return PaceClock::now(); },
      .sleep =
          [](std::chrono::nanoseconds wait) {
            const auto ns = static_cast<std::uint64_t>(wait.count());
            precise_sleep(ns / 1'000'000'000, static_cast<std::uint32_t>(ns % 1'000'000'000));
          },
  };
}

std::expected<void, Error> run_wgc_capture(VideoCaptureInputs inputs) {
  return run_wgc_capture(std::move(inputs), precise_clock());
}

std::expected<void, Error> run_wgc_capture(VideoCaptureInputs inputs, const CaptureClock& clock) {
  const ConsoleUserIdentity identity = ConsoleUserIdentity::assume();
  auto apartment = RuntimeApartment::enter();
  if (!apartment) return std::unexpected(std::move(apartment.error()));
  const bool supported = capture_supported();
  wgc_log().info("WGC support check: supported={}", supported);
  if (!supported) {
    wgc_log().warn(
        "WGC support check returned false in this host session; attempting CreateForMonitor capture "
        "anyway");
  }
  static_cast<void>(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  inputs.start_barrier->arrive_and_wait();
  // The capture objects and frames go before the apartment and the identity they were made under.
  return capture_frames(inputs, clock);
}

}  // namespace quorv::capture
