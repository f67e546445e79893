#pragma once

// PROPVARIANT as Media Foundation's events and attribute stores carry it: the value types an attribute can
// hold, with Windows' layout (a 16-bit type tag, three reserved words, then the value). Included through
// platform/mf.h only.

#include <cstdint>

#include "platform/com.h"

using UCHAR = unsigned char;

inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);

// A counted array of bytes, the form a blob attribute takes in a PROPVARIANT.
struct CAUB {
  ULONG cElems;
  UCHAR* pElems;
};

struct PROPVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    ULONG ulVal;
    LARGE_INTEGER hVal;
    ULARGE_INTEGER uhVal;
    double dblVal;
    IUnknown* punkVal;
    CLSID* puuid;
    LPWSTR pwszVal;
    CAUB caub;
  };
};
static_assert(sizeof(PROPVARIANT) == 8 + 2 * sizeof(void*));
using REFPROPVARIANT = const PROPVARIANT&;

inline void PropVariantInit(PROPVARIANT* pvar) {
  *pvar = PROPVARIANT{};
}

// Releases an interface and frees strings, GUIDs and blobs; leaves VT_EMPTY.
HRESULT PropVariantClear(PROPVARIANT* pvar);

// A deep copy: its own reference, its own string, GUID or blob.
HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc);
