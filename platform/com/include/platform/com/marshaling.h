#pragma once

// What makes an object agile: IAgileObject, which says it may be called from any apartment, and IMarshal
// answered by the free-threaded marshaler, which hands the same pointer to every apartment of the process.
// Included through platform/com.h only.

#include "platform/win32.h"

// Only passed through by the marshalling methods, never called by our code.
struct IStream;

QUORV_INTERFACES_BEGIN

// No methods of its own: answering it is the whole promise.
struct IAgileObject : IUnknown {
 protected:
  ~IAgileObject() = default;
};
QUORV_DECLARE_INTERFACE(IAgileObject, IUnknown, "94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90");

struct IMarshal : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetUnmarshalClass(REFIID riid, void* pv, DWORD dwDestContext,
                                                      void* pvDestContext, DWORD mshlflags, CLSID* pCid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMarshalSizeMax(REFIID riid, void* pv, DWORD dwDestContext,
                                                      void* pvDestContext, DWORD mshlflags, DWORD* pSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE MarshalInterface(IStream* pStm, REFIID riid, void* pv,
                                                     DWORD dwDestContext, void* pvDestContext,
                                                     DWORD mshlflags) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnmarshalInterface(IStream* pStm, REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReleaseMarshalData(IStream* pStm) = 0;
  virtual HRESULT STDMETHODCALLTYPE DisconnectObject(DWORD dwReserved) = 0;

 protected:
  ~IMarshal() = default;
};
QUORV_DECLARE_INTERFACE(IMarshal, IUnknown, "00000003-0000-0000-C000-000000000046");

QUORV_INTERFACES_END

// Makes a free-threaded marshaler aggregated by `punkOuter` and hands out its own (non-delegating)
// IUnknown, which the outer object keeps and asks for IMarshal whenever it is asked for IMarshal itself.
// The marshaler's IMarshal passes QueryInterface, AddRef and Release on to the outer object. The
// stand-in has no other apartments to marshal into, so its six IMarshal methods answer E_NOTIMPL.
HRESULT CoCreateFreeThreadedMarshaler(IUnknown* punkOuter, IUnknown** ppunkMarshal);
