#pragma once

// What a camera stream shares with its worker thread: the frame server's sample requests, the state the
// frame server set, and whether the stream object is gone. The stream object and the worker each hold a
// reference; the worker ends once `closed` is set.

#include <platform/com.h>
#include <platform/mf.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>

#include "common/error.h"
#include "windows_virtual_camera_source/device_slot.h"

namespace quorv::vcam {

// Requests beyond this many are dropped: a frame server that asks faster than pictures arrive gains
// nothing from a longer queue.
inline constexpr std::size_t kMaxPendingRequests = 8;

struct StreamState {
  // Guarded by `mutex`; `wake` tells the worker that one of them changed.
  std::mutex mutex;
  std::condition_variable wake;
  // The frame server's tokens in request order; a request may come without one (null).
  std::deque<Microsoft::WRL::ComPtr<IUnknown>> pending_requests;
  MF_STREAM_STATE state = MF_STREAM_STATE_STOPPED;
  bool closed = false;
  // The worker's pipe while it waits in a read of it, else null: the read is cancelled when the stream
  // stops running or closes, since a host that stops writing would otherwise keep the worker (and the
  // host's one pipe instance) for good.
  HANDLE reading_pipe = nullptr;

  // Set at creation and never changed.
  Microsoft::WRL::ComPtr<IMFMediaEventQueue> events;
  std::shared_ptr<DeviceSlot> device_slot;
};

// Ends the worker's pipe read in progress, if there is one; `lock` holds the stream's mutex, and whoever
// calls has just taken the stream out of the running state or closed it. A worker that has announced its
// read but not yet begun it is given the moment it needs, with the lock released meanwhile, so that the
// cancel cannot miss it.
void cancel_pipe_read(std::unique_lock<std::mutex>& lock, StreamState& stream);

// Hands a decoded picture to the oldest pending request as an MEMediaSample event. Without a running
// stream or a pending request the picture is dropped: the camera is live and never delivers stale
// pictures. Times are in 100 ns units.
std::expected<void, Error> deliver_sample(StreamState& stream, IMFSample* sample, LONGLONG time,
                                          LONGLONG duration);

}  // namespace quorv::vcam
