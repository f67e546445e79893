// The camera's encoded-stream reader as the host's pipe feeds it: a stream header, then access units with
// their headers, whose bytes reach the software H.264 decoder. Any bytes may come down the pipe, a header
// that declares any picture size among them.

#include <platform/com.h>
#include <platform/mf.h>
#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "windows_virtual_camera_source/stream_connection.h"
#include "windows_virtual_camera_source/stream_state.h"

namespace {

using quorv::vcam::StreamState;

std::shared_ptr<StreamState> running_stream() {
  auto stream = std::make_shared<StreamState>();
  stream->state = MF_STREAM_STATE_RUNNING;
  stream->device_slot = std::make_shared<quorv::vcam::DeviceSlot>();
  if (FAILED(MFCreateEventQueue(stream->events.GetAddressOf()))) __builtin_trap();
  // Requests, so that decoded pictures are delivered rather than dropped.
  for (std::size_t i = 0; i < quorv::vcam::kMaxPendingRequests; ++i) stream->pending_requests.emplace_back();
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) __builtin_trap();

  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) __builtin_trap();
  quorv::OwnedHandle reader(read_end);
  // The host's side writes while the worker's side reads, as two processes would.
  std::thread host([write_end, data, size] {
    quorv::OwnedHandle writer(write_end);
    DWORD written = 0;
    if (size > 0) WriteFile(writer.get(), data, static_cast<DWORD>(size), &written, nullptr);
  });

  const auto stream = running_stream();
  const auto served = quorv::vcam::serve_connection(*stream, reader.get(), nullptr);
  reader.reset();
  host.join();

  // A connection only ends when its bytes do or something in them is wrong; either way it says so.
  if (served.has_value()) __builtin_trap();
  // No more pictures than requests were answered.
  if (stream->pending_requests.size() > quorv::vcam::kMaxPendingRequests) __builtin_trap();
  stream->events->Shutdown();
  return 0;
}
