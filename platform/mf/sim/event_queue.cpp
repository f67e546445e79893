// MFCreateEventQueue and MFCreateMediaEvent, and the queue that media sources and streams build their
// event generators on.

#include "event_queue.h"

#include "async_result.h"
#include "media_event.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {

namespace {

HRESULT MakeEvent(MediaEventType type, REFGUID extended_type, HRESULT status, const PROPVARIANT* value,
                  Microsoft::WRL::ComPtr<IMFMediaEvent>* out) {
  auto event = quorv::com::Make<MediaEvent>(type, extended_type, status);
  if (!event) return E_OUTOFMEMORY;
  if (value != nullptr) {
    if (const HRESULT hr = event->SetValue(*value); FAILED(hr)) return hr;
  }
  *out = event;
  return S_OK;
}

}  // namespace

HRESULT EventQueue::Enter(std::string_view operation) {
  return detail::ScriptedHResult(operation, TargetOf(static_cast<IMFMediaEventQueue*>(this)));
}

HRESULT EventQueue::GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) {
  if (const HRESULT scripted = Enter("IMFMediaEventQueue::GetEvent"); scripted != S_OK) return scripted;
  if (ppEvent == nullptr) return E_POINTER;
  *ppEvent = nullptr;
  std::unique_lock lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  if (waiting_callback_) return MF_E_MULTIPLE_SUBSCRIBERS;
  if (events_.empty() && (dwFlags & MF_EVENT_FLAG_NO_WAIT) != 0) return MF_E_NO_EVENTS_AVAILABLE;
  arrived_.wait(lock, [this] { return shut_down_ || !events_.empty(); });
  if (shut_down_) return MF_E_SHUTDOWN;
  *ppEvent = events_.front().Detach();
  events_.pop_front();
  return S_OK;
}

HRESULT EventQueue::BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) {
  if (const HRESULT scripted = Enter("IMFMediaEventQueue::BeginGetEvent"); scripted != S_OK) return scripted;
  if (pCallback == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  if (waiting_callback_) {
    return waiting_callback_.Get() == pCallback ? MF_E_MULTIPLE_BEGIN : MF_E_MULTIPLE_SUBSCRIBERS;
  }
  waiting_callback_ = pCallback;
  waiting_state_ = punkState;
  if (!events_.empty()) {
    auto event = std::move(events_.front());
    events_.pop_front();
    Deliver(std::move(event));
  }
  return S_OK;
}

HRESULT EventQueue::EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) {
  if (const HRESULT scripted = Enter("IMFMediaEventQueue::EndGetEvent"); scripted != S_OK) return scripted;
  if (pResult == nullptr || ppEvent == nullptr) return E_POINTER;
  *ppEvent = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (shut_down_) return MF_E_SHUTDOWN;
  }
  if (const HRESULT status = pResult->GetStatus(); FAILED(status)) return status;
  Microsoft::WRL::ComPtr<IUnknown> object;
  if (const HRESULT hr = pResult->GetObject(object.GetAddressOf()); FAILED(hr)) return hr;
  return object->QueryInterface(IID_PPV_ARGS(ppEvent));
}

HRESULT EventQueue::QueueEvent(IMFMediaEvent* pEvent) {
  if (const HRESULT scripted = Enter("IMFMediaEventQueue::QueueEvent"); scripted != S_OK) return scripted;
  if (pEvent == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  Deliver(pEvent);
  return S_OK;
}

HRESULT EventQueue::QueueEventParamVar(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                       const PROPVARIANT* pvValue) {
  if (const HRESULT scripted = Enter("IMFMediaEventQueue::QueueEventParamVar"); scripted != S_OK)
    return scripted;
  Microsoft::WRL::ComPtr<IMFMediaEvent> event;
  if (const HRESULT hr = MakeEvent(met, guidExtendedType, hrStatus, pvValue, &event); FAILED(hr)) return hr;
  std::lock_guard lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  Deliver(std::move(event));
  return S_OK;
}

HRESULT EventQueue::QueueEventParamUnk(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                       IUnknown* pUnk) {
  if (const HRESULT scripted = Enter("IMFMediaEventQueue::QueueEventParamUnk"); scripted != S_OK)
    return scripted;
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_UNKNOWN;
  value.punkVal = pUnk;
  Microsoft::WRL::ComPtr<IMFMediaEvent> event;
  if (const HRESULT hr = MakeEvent(met, guidExtendedType, hrStatus, &value, &event); FAILED(hr)) return hr;
  std::lock_guard lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  Deliver(std::move(event));
  return S_OK;
}

HRESULT EventQueue::Shutdown() {
  if (const HRESULT scripted = Enter("IMFMediaEventQueue::Shutdown"); scripted != S_OK) return scripted;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    events_.clear();
    waiting_callback_.Reset();
    waiting_state_.Reset();
  }
  arrived_.notify_all();
  return S_OK;
}

void EventQueue::Deliver(Microsoft::WRL::ComPtr<IMFMediaEvent> event) {
  if (!waiting_callback_) {
    events_.push_back(std::move(event));
    arrived_.notify_one();
    return;
  }
  auto result = quorv::com::Make<AsyncResult>(event.Get(), waiting_state_.Get(), S_OK);
  // The callback may call BeginGetEvent again from the work queue, so it stops waiting before it runs.
  auto callback = std::move(waiting_callback_);
  waiting_callback_.Reset();
  waiting_state_.Reset();
  InvokeOnWorkQueue(callback.Get(), result.Get());
}

}  // namespace winsim

HRESULT MFCreateEventQueue(IMFMediaEventQueue** ppMediaEventQueue) {
  if (const auto scripted = winsim::detail::ScriptedCreate("MFCreateEventQueue"); scripted.answered()) {
    if (scripted.without_object && ppMediaEventQueue != nullptr) *ppMediaEventQueue = nullptr;
    return scripted.hr;
  }
  if (ppMediaEventQueue == nullptr) return E_POINTER;
  auto queue = quorv::com::Make<winsim::EventQueue>();
  if (!queue) return E_OUTOFMEMORY;
  *ppMediaEventQueue = queue.Detach();
  return S_OK;
}

HRESULT MFCreateMediaEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                           const PROPVARIANT* pvValue, IMFMediaEvent** ppEvent) {
  if (const auto scripted = winsim::detail::ScriptedCreate("MFCreateMediaEvent"); scripted.answered()) {
    if (scripted.without_object && ppEvent != nullptr) *ppEvent = nullptr;
    return scripted.hr;
  }
  if (ppEvent == nullptr) return E_POINTER;
  *ppEvent = nullptr;
  Microsoft::WRL::ComPtr<IMFMediaEvent> event;
  if (const HRESULT hr = winsim::MakeEvent(met, guidExtendedType, hrStatus, pvValue, &event); FAILED(hr)) {
    return hr;
  }
  *ppEvent = event.Detach();
  return S_OK;
}
