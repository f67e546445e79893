#include "windows_virtual_camera_source/virtual_camera_stream.h"

#include <deque>
#include <utility>

#include "windows_virtual_camera_source/demand_signals.h"
#include "windows_virtual_camera_source/event_forwarding.h"
#include "windows_virtual_camera_source/kernel_streaming.h"

namespace quorv::vcam {

using Microsoft::WRL::ComPtr;

VirtualCameraStream::VirtualCameraStream(ComPtr<IMFMediaSource> source,
                                         ComPtr<IMFStreamDescriptor> descriptor,
                                         std::shared_ptr<StreamState> state)
    : source_(std::move(source)), descriptor_(std::move(descriptor)), state_(std::move(state)) {}

VirtualCameraStream::~VirtualCameraStream() {
  std::deque<ComPtr<IUnknown>> dropped;
  {
    std::unique_lock lock(state_->mutex);
    state_->closed = true;
    dropped.swap(state_->pending_requests);
    cancel_pipe_read(lock, *state_);
  }
  state_->wake.notify_all();
  // The tokens are the frame server's objects: released outside the lock, as anything that may call out.
}

ComPtr<IMFMediaEventQueue> VirtualCameraStream::open_events() {
  const std::lock_guard lock(state_->mutex);
  return state_->closed ? nullptr : state_->events;
}

HRESULT VirtualCameraStream::GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) noexcept {
  return forward_get_event(open_events().Get(), dwFlags, ppEvent);
}

HRESULT VirtualCameraStream::BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) noexcept {
  return forward_begin_get_event(open_events().Get(), pCallback, punkState);
}

HRESULT VirtualCameraStream::EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) noexcept {
  return forward_end_get_event(open_events().Get(), pResult, ppEvent);
}

HRESULT VirtualCameraStream::QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                        const PROPVARIANT* pvValue) noexcept {
  return forward_queue_event(open_events().Get(), met, guidExtendedType, hrStatus, pvValue);
}

HRESULT VirtualCameraStream::GetMediaSource(IMFMediaSource** ppMediaSource) noexcept {
  if (ppMediaSource == nullptr) return E_POINTER;
  *ppMediaSource = nullptr;
  if (open_events() == nullptr) return MF_E_SHUTDOWN;
  return source_.CopyTo(ppMediaSource);
}

HRESULT VirtualCameraStream::GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) noexcept {
  if (ppStreamDescriptor == nullptr) return E_POINTER;
  *ppStreamDescriptor = nullptr;
  if (open_events() == nullptr) return MF_E_SHUTDOWN;
  return descriptor_.CopyTo(ppStreamDescriptor);
}

HRESULT VirtualCameraStream::RequestSample(IUnknown* pToken) noexcept {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->closed) return MF_E_SHUTDOWN;
    // A full queue drops the request without telling the frame server; it asks again.
    if (state_->pending_requests.size() < kMaxPendingRequests) state_->pending_requests.emplace_back(pToken);
  }
  state_->wake.notify_one();
  return S_OK;
}

HRESULT VirtualCameraStream::SetStreamState(MF_STREAM_STATE value) noexcept {
  std::deque<ComPtr<IUnknown>> dropped;
  MF_STREAM_STATE previous;
  {
    std::unique_lock lock(state_->mutex);
    if (state_->closed) return MF_E_SHUTDOWN;
    previous = std::exchange(state_->state, value);
    if (value != MF_STREAM_STATE_RUNNING) {
      dropped.swap(state_->pending_requests);
      cancel_pipe_read(lock, *state_);
    }
  }
  state_->wake.notify_all();
  if (previous == MF_STREAM_STATE_RUNNING && value != MF_STREAM_STATE_RUNNING) signal_idle();
  return S_OK;
}

HRESULT VirtualCameraStream::GetStreamState(MF_STREAM_STATE* value) noexcept {
  if (value == nullptr) return E_POINTER;
  const std::lock_guard lock(state_->mutex);
  if (state_->closed) return MF_E_SHUTDOWN;
  *value = state_->state;
  return S_OK;
}

HRESULT VirtualCameraStream::KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG*) noexcept {
  return kKsSetNotFound;
}
HRESULT VirtualCameraStream::KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG*) noexcept {
  return kKsSetNotFound;
}
HRESULT VirtualCameraStream::KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG*) noexcept {
  return kKsSetNotFound;
}

}  // namespace quorv::vcam
