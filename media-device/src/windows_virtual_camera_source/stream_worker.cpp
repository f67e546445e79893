#include "windows_virtual_camera_source/stream_worker.h"

#include <platform/com.h>
#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "windows_virtual_camera_source/stream_connection.h"

namespace quorv::vcam {
namespace {

std::atomic<std::size_t> live_workers{0};

// Blocks until the stream runs (true) or is closed (false), and takes the device to use meanwhile.
bool wait_until_running(StreamState& stream, std::shared_ptr<const D3D11DeviceBundle>& device) {
  std::unique_lock lock(stream.mutex);
  stream.wake.wait(lock, [&stream] { return stream.closed || stream.state == MF_STREAM_STATE_RUNNING; });
  if (stream.closed) return false;
  device = stream.device_slot->snapshot();
  return true;
}

// The host may not be serving yet, or may have dropped the connection: try again shortly, for as long as
// the stream runs.
constexpr DWORD kReconnectDelayMs = 100;

void serve_running_stream(StreamState& stream, const std::shared_ptr<const D3D11DeviceBundle>& device) {
  OwnedHandle pipe(CreateFileW(kEncodedStreamPipeName, GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               0, nullptr));
  if (!pipe) {
    Sleep(kReconnectDelayMs);
    return;
  }
  // Nobody is told why a connection failed: the application simply sees no new pictures meanwhile.
  const bool served = serve_connection(stream, pipe.get(), device).has_value();
  // Closed before the pause, so that the host sees the connection end at once and its one pipe instance
  // is free for the next attempt.
  pipe.reset();
  if (!served) Sleep(kReconnectDelayMs);
}

void run_worker(const std::shared_ptr<StreamState>& stream) {
  SetThreadDescription(GetCurrentThread(), TEXT("quorv-vcam-source"));
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::shared_ptr<const D3D11DeviceBundle> device;
  while (wait_until_running(*stream, device)) {
    serve_running_stream(*stream, device);
    device.reset();
  }
  if (com == S_OK || com == S_FALSE) CoUninitialize();
}

}  // namespace

std::expected<void, Error> start_stream_worker(std::shared_ptr<StreamState> stream) {
  live_workers.fetch_add(1, std::memory_order_acq_rel);
  try {
    std::thread([stream = std::move(stream)]() noexcept {
      run_worker(stream);
      live_workers.fetch_sub(1, std::memory_order_acq_rel);
    }).detach();
  } catch (const std::system_error&) {
    live_workers.fetch_sub(1, std::memory_order_acq_rel);
    return std::unexpected(Error("failed to spawn redirected camera source worker"));
  }
  return {};
}

std::size_t live_stream_workers() {
  return live_workers.load(std::memory_order_acquire);
}

}  // namespace quorv::vcam
