#pragma once

// Media Foundation's events of the stand-in: the event object, the generator interface that media sources
// and streams expose, the asynchronous callback and result that BeginGetEvent/EndGetEvent travel through,
// and the event queue those objects are built on. Included through platform/mf.h only.

#include "platform/com.h"
#include "platform/mf/mf_objects.h"

using MediaEventType = DWORD;
// The extended type of an event that has none.
inline constexpr GUID GUID_NULL{};
using MFTIME = LONGLONG;

// The event types a media source and its streams, and an asynchronous transform, send.
enum : MediaEventType {
  MEUnknown = 0,
  MEError = 1,
  MESourceStarted = 201,
  MEStreamStarted = 202,
  MESourceSeeked = 203,
  MEStreamSeeked = 204,
  MENewStream = 205,
  MEUpdatedStream = 206,
  MESourceStopped = 207,
  MEStreamStopped = 208,
  MESourcePaused = 209,
  MEStreamPaused = 210,
  MEEndOfPresentation = 211,
  MEEndOfStream = 212,
  MEMediaSample = 213,
  METransformNeedInput = 601,
  METransformHaveOutput = 602,
  METransformDrainComplete = 603,
};

inline constexpr DWORD MF_EVENT_FLAG_NO_WAIT = 0x00000001;
inline constexpr DWORD MFASYNC_CALLBACK_QUEUE_STANDARD = 0x00000001;

QUORV_INTERFACES_BEGIN

struct IMFMediaEvent : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetType(MediaEventType* pmet) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* pguidExtendedType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* phrStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* pvValue) = 0;

 protected:
  ~IMFMediaEvent() = default;
};
QUORV_DECLARE_INTERFACE(IMFMediaEvent, IMFAttributes, "df598932-f10c-4e39-bba2-c308f101daa3");

// The state, the object and the status of one asynchronous operation, handed to its callback.
struct IMFAsyncResult : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetState(IUnknown** ppunkState) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStatus() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStatus(HRESULT hrStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObject(IUnknown** ppObject) = 0;
  virtual IUnknown* STDMETHODCALLTYPE GetStateNoAddRef() = 0;

 protected:
  ~IMFAsyncResult() = default;
};
QUORV_DECLARE_INTERFACE(IMFAsyncResult, IUnknown, "ac6b7889-0740-4d51-8619-905994a55cc6");

struct IMFAsyncCallback : IUnknown {
  // E_NOTIMPL asks for the defaults: the standard work queue and no flags.
  virtual HRESULT STDMETHODCALLTYPE GetParameters(DWORD* pdwFlags, DWORD* pdwQueue) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* pAsyncResult) = 0;

 protected:
  ~IMFAsyncCallback() = default;
};
QUORV_DECLARE_INTERFACE(IMFAsyncCallback, IUnknown, "a27003cf-2354-4f2a-8d6a-ab7cff15437e");

struct IMFMediaEventGenerator : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                               const PROPVARIANT* pvValue) = 0;

 protected:
  ~IMFMediaEventGenerator() = default;
};
QUORV_DECLARE_INTERFACE(IMFMediaEventGenerator, IUnknown, "2cd0bd52-bcd5-4b89-b62c-eadc0c031e7d");

// Events leave in the order they were queued, to one reader at a time: a blocking GetEvent, or one
// BeginGetEvent whose callback runs on a work-queue thread. After Shutdown every call answers
// MF_E_SHUTDOWN and a blocked GetEvent returns with it.
struct IMFMediaEventQueue : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueueEvent(IMFMediaEvent* pEvent) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueueEventParamVar(MediaEventType met, REFGUID guidExtendedType,
                                                       HRESULT hrStatus, const PROPVARIANT* pvValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueueEventParamUnk(MediaEventType met, REFGUID guidExtendedType,
                                                       HRESULT hrStatus, IUnknown* pUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;

 protected:
  ~IMFMediaEventQueue() = default;
};
QUORV_DECLARE_INTERFACE(IMFMediaEventQueue, IUnknown, "36f846fc-2256-48b6-b58e-e2b638316581");

QUORV_INTERFACES_END

HRESULT MFCreateEventQueue(IMFMediaEventQueue** ppMediaEventQueue);

// The event holds its own copy of *pvValue (nullptr: VT_EMPTY).
HRESULT MFCreateMediaEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                           const PROPVARIANT* pvValue, IMFMediaEvent** ppEvent);

// The system's clock in 100-nanosecond units: monotonic, unaffected by changes of the wall clock.
MFTIME MFGetSystemTime();
