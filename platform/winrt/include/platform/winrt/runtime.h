#pragma once

// The stand-in's Windows Runtime basics: HSTRING, IInspectable, initialization and activation factories,
// and the Windows.Foundation types the capture interfaces use. Included through platform/winrt.h only.

#include <cstdint>

#include "platform/com.h"

using INT32 = std::int32_t;
using UINT32 = std::uint32_t;
using INT64 = std::int64_t;
using boolean = unsigned char;
using PCNZWCH = const WCHAR*;

inline constexpr HRESULT E_BOUNDS = static_cast<HRESULT>(0x8000000B);
// A call on a runtime object after its Close.
inline constexpr HRESULT RO_E_CLOSED = static_cast<HRESULT>(0x80000013);
inline constexpr HRESULT E_ILLEGAL_METHOD_CALL = static_cast<HRESULT>(0x8000000E);

// Strings. An HSTRING is immutable and may be null, which reads as the empty string. A reference string
// lives in the caller's header and its buffer and is never deleted.
struct HSTRING__;
using HSTRING = HSTRING__*;

struct HSTRING_HEADER {
  union {
    void* Reserved1;
    char Reserved2[24];
  } Reserved;
};
static_assert(sizeof(HSTRING_HEADER) == 24);

HRESULT WindowsCreateString(PCNZWCH sourceString, UINT32 length, HSTRING* string);
// `sourceString` must hold a terminating NUL right after `length` units and outlive the string.
HRESULT WindowsCreateStringReference(PCWSTR sourceString, UINT32 length, HSTRING_HEADER* hstringHeader,
                                     HSTRING* string);
HRESULT WindowsDeleteString(HSTRING string);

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

// Initialization joins the calling thread to an apartment as CoInitializeEx does, with the same results.
enum RO_INIT_TYPE {
  RO_INIT_SINGLETHREADED = 0,
  RO_INIT_MULTITHREADED = 1,
};

HRESULT RoInitialize(RO_INIT_TYPE initType);
void RoUninitialize();
// The class's factory or statics object, asked for `iid`: REGDB_E_CLASSNOTREG for a class the stand-in
// does not provide, CO_E_NOTINITIALIZED on a thread outside every apartment.
HRESULT RoGetActivationFactory(HSTRING activatableClassId, REFIID iid, void** factory);

struct EventRegistrationToken {
  INT64 value;
};
