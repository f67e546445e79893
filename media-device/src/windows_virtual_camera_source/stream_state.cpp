#include "windows_virtual_camera_source/stream_state.h"

#include <platform/win32.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "common/system_error.h"

namespace quorv::vcam {

using Microsoft::WRL::ComPtr;

void cancel_pipe_read(std::unique_lock<std::mutex>& lock, StreamState& stream) {
  // The lock is let go in between, and a Start may run the stream again meanwhile: its reads stay.
  while (stream.reading_pipe != nullptr && (stream.closed || stream.state != MF_STREAM_STATE_RUNNING)) {
    if (CancelIoEx(stream.reading_pipe, nullptr) || GetLastError() != ERROR_NOT_FOUND) return;
    // Announced, not yet begun: the worker is on its way into ReadFile and holds no lock.
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }
}

std::expected<void, Error> deliver_sample(StreamState& stream, IMFSample* sample, LONGLONG time,
                                          LONGLONG duration) {
  // The whole delivery happens under the stream's lock: a Stop that takes the stream out of the running
  // state then comes wholly before it (the picture is dropped) or after it (the sample precedes the
  // stopped event). The event queue hands events to the frame server's callbacks on its own threads, so
  // queuing under the lock calls nobody back.
  // Declared first, so that the frame server's token is released after the lock, as anything that may
  // call out.
  ComPtr<IUnknown> token;
  const std::lock_guard lock(stream.mutex);
  if (stream.state != MF_STREAM_STATE_RUNNING || stream.pending_requests.empty()) return {};
  token = std::move(stream.pending_requests.front());
  stream.pending_requests.pop_front();

  if (auto set = check_hr(sample->SetSampleTime(time), "IMFSample::SetSampleTime"); !set) return set;
  if (auto set = check_hr(sample->SetSampleDuration(std::max<LONGLONG>(duration, 1)),
                          "IMFSample::SetSampleDuration");
      !set)
    return set;
  if (auto set = check_hr(sample->SetUINT32(MFSampleExtension_CleanPoint, 1), "IMFSample::SetUINT32"); !set)
    return set;
  if (token != nullptr) {
    if (auto set =
            check_hr(sample->SetUnknown(MFSampleExtension_Token, token.Get()), "IMFSample::SetUnknown");
        !set)
      return set;
  }
  return check_hr(stream.events->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample),
                  "IMFMediaEventQueue::QueueEventParamUnk");
}

}  // namespace quorv::vcam
