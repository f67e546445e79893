#pragma once

// The source and the stream answer their event calls from their own event queue, taken under their lock
// and used outside it, so that a GetEvent that waits holds no other call up. A null queue means the
// object no longer answers.

#include <platform/com.h>
#include <platform/mf.h>

namespace quorv::vcam {

inline HRESULT forward_get_event(IMFMediaEventQueue* events, DWORD flags, IMFMediaEvent** event) {
  return events == nullptr ? MF_E_SHUTDOWN : events->GetEvent(flags, event);
}

inline HRESULT forward_begin_get_event(IMFMediaEventQueue* events, IMFAsyncCallback* callback,
                                       IUnknown* state) {
  return events == nullptr ? MF_E_SHUTDOWN : events->BeginGetEvent(callback, state);
}

inline HRESULT forward_end_get_event(IMFMediaEventQueue* events, IMFAsyncResult* result,
                                     IMFMediaEvent** event) {
  return events == nullptr ? MF_E_SHUTDOWN : events->EndGetEvent(result, event);
}

// A missing value is queued as an empty one.
inline HRESULT forward_queue_event(IMFMediaEventQueue* events, MediaEventType type, REFGUID extended_type,
                                   HRESULT status, const PROPVARIANT* value) {
  if (events == nullptr) return MF_E_SHUTDOWN;
  PROPVARIANT empty;
  PropVariantInit(&empty);
  return events->QueueEventParamVar(type, extended_type, status, value != nullptr ? value : &empty);
}

}  // namespace quorv::vcam
