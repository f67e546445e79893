#pragma once

#include <mutex>

#include "attribute_store.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// What MFTEnumEx hands out for each transform it found: an attribute store (the transform's friendly
// name, class id and enumeration flags) that creates the transform with CoCreateInstance on the first
// ActivateObject and keeps it until ShutdownObject or DetachObject.
class TransformActivate final
    : public AttributeStore<
          quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IMFActivate, IMFAttributes>>>,
      public LiveCounted<TransformActivate> {
 public:
  explicit TransformActivate(const CLSID& clsid) : clsid_(clsid) {}

  HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE ShutdownObject() override;
  HRESULT STDMETHODCALLTYPE DetachObject() override;

 private:
  const CLSID clsid_;
  std::mutex activate_mutex_;
  Microsoft::WRL::ComPtr<IUnknown> object_;
};

}  // namespace winsim
