#pragma once

// IInspectable, the base of every Windows Runtime interface, with the HSTRING and TrustLevel its methods
// answer in. COM objects that the runtime's callers may hold answer it too, which is why it lives with the
// COM basics. Included through platform/com.h only.

#include "platform/win32.h"

// An HSTRING is immutable and may be null, which reads as the empty string; the calls that make and free
// them belong to the runtime (platform/winrt.h).
struct HSTRING__;
using HSTRING = HSTRING__*;

enum TrustLevel {
  BaseTrust = 0,
  PartialTrust = 1,
  FullTrust = 2,
};

QUORV_INTERFACES_BEGIN

struct IInspectable : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) = 0;

 protected:
  ~IInspectable() = default;
};
QUORV_DECLARE_INTERFACE(IInspectable, IUnknown, "AF86E2E0-B12D-4C6A-9C5A-D7AA65101E90");

QUORV_INTERFACES_END
