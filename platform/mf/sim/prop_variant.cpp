// PROPVARIANT's clear and copy for the value types attributes and events carry.

#include <cstring>

#include "platform/mf.h"

namespace {

// The value types whose PROPVARIANT holds the value itself, with nothing to free or duplicate.
bool HoldsValueInPlace(VARTYPE type) {
  return type == VT_EMPTY || type == VT_UI4 || type == VT_I8 || type == VT_UI8 || type == VT_R8;
}

}  // namespace

HRESULT PropVariantClear(PROPVARIANT* pvar) {
  if (pvar == nullptr) return S_OK;
  if (HoldsValueInPlace(pvar->vt)) {
    PropVariantInit(pvar);
    return S_OK;
  }
  switch (pvar->vt) {
    case VT_UNKNOWN:
      if (pvar->punkVal != nullptr) pvar->punkVal->Release();
      break;
    case VT_CLSID:
      CoTaskMemFree(pvar->puuid);
      break;
    case VT_LPWSTR:
      CoTaskMemFree(pvar->pwszVal);
      break;
    case VT_VECTOR | VT_UI1:
      CoTaskMemFree(pvar->caub.pElems);
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  PropVariantInit(pvar);
  return S_OK;
}

HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc) {
  if (pvarDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  PROPVARIANT copy = *pvarSrc;
  auto duplicate = [](const void* data, std::size_t size) -> void* {
    void* block = CoTaskMemAlloc(size);
    if (block != nullptr && size != 0) std::memcpy(block, data, size);
    return block;
  };
  if (HoldsValueInPlace(pvarSrc->vt)) {
    *pvarDest = copy;
    return S_OK;
  }
  switch (pvarSrc->vt) {
    case VT_UNKNOWN:
      if (copy.punkVal != nullptr) copy.punkVal->AddRef();
      break;
    case VT_CLSID:
      copy.puuid = static_cast<CLSID*>(duplicate(pvarSrc->puuid, sizeof(CLSID)));
      if (copy.puuid == nullptr) return E_OUTOFMEMORY;
      break;
    case VT_LPWSTR: {
      std::size_t length = 0;
      while (pvarSrc->pwszVal[length] != 0) ++length;
      copy.pwszVal = static_cast<LPWSTR>(duplicate(pvarSrc->pwszVal, (length + 1) * sizeof(WCHAR)));
      if (copy.pwszVal == nullptr) return E_OUTOFMEMORY;
      break;
    }
    case VT_VECTOR | VT_UI1:
      copy.caub.pElems = static_cast<UCHAR*>(duplicate(pvarSrc->caub.pElems, pvarSrc->caub.cElems));
      if (copy.caub.pElems == nullptr) return E_OUTOFMEMORY;
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  *pvarDest = copy;
  return S_OK;
}
