#pragma once

// VARIANT as the stand-in needs it: the value types that codec properties travel in, with Windows' layout
// (a 16-bit type tag, three reserved words, then an 8-byte-aligned union two pointers wide). Included
// through platform/com.h only.

#include <cstdint>

#include "platform/win32.h"

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_LPWSTR = 31,
  VT_CLSID = 72,
  VT_VECTOR = 0x1000,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    VARIANT_BOOL boolVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    // The record member, the widest, which sets the union's size.
    void* record[2];
  };
};
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));

// Both leave the VARIANT empty (VT_EMPTY); the types above own nothing, so there is nothing to free.
void VariantInit(VARIANT* pvarg);
HRESULT VariantClear(VARIANT* pvarg);
