// The VARIANT calls of the stand-in. Its VARIANTs hold plain numbers only, which own nothing.

#include "platform/com.h"

void VariantInit(VARIANT* pvarg) {
  if (pvarg != nullptr) pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  pvarg->vt = VT_EMPTY;
  return S_OK;
}
