#pragma once

#include "platform/com_object.h"
#include "platform/winrt.h"

namespace winsim {

// A stand-in runtime object: a COM object whose IInspectable methods answer as a runtime object with no
// extra interfaces to advertise does. Our capture code never asks them; they exist for the method table.
template <class... Entries>
class InspectableObject : public quorv::com::RuntimeClass<Entries...> {
 public:
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) override {
    if (iidCount == nullptr || iids == nullptr) return E_POINTER;
    *iidCount = 0;
    *iids = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) override {
    if (className == nullptr) return E_POINTER;
    *className = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) override {
    if (trustLevel == nullptr) return E_POINTER;
    *trustLevel = BaseTrust;
    return S_OK;
  }
};

}  // namespace winsim
