#pragma once

// The stand-in's Windows Runtime basics: HSTRING calls, initialization and activation factories, and the
// Windows.Foundation types the capture interfaces use; HSTRING and IInspectable themselves come with
// platform/com.h. Included through platform/winrt.h only.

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

// Strings. A reference string lives in the caller's header and its buffer and is never deleted.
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
