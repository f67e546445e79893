#pragma once

// IClassFactory, which an in-process server hands out from DllGetClassObject. Included through
// platform/com.h only.

#include "platform/win32.h"

inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);

QUORV_INTERFACES_BEGIN

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};
QUORV_DECLARE_INTERFACE(IClassFactory, IUnknown, "00000001-0000-0000-C000-000000000046");

QUORV_INTERFACES_END
