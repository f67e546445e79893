#pragma once

#include "attribute_store.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// What MFCreateAttributes makes: a bare attribute store.
class StandInAttributes final : public AttributeStore<quorv::com::RuntimeClass<IMFAttributes>>,
                                public LiveCounted<StandInAttributes> {};

// What MFCreateMediaType makes: an attribute store that also answers IMFMediaType. Representations (the
// legacy format blocks) are not made: GetRepresentation answers E_NOTIMPL.
class StandInMediaType final
    : public AttributeStore<
          quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IMFMediaType, IMFAttributes>>>,
      public LiveCounted<StandInMediaType> {
 public:
  HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) override;
  HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* pfCompressed) override;
  HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType* pIMediaType, DWORD* pdwFlags) override;
  HRESULT STDMETHODCALLTYPE GetRepresentation(GUID guidRepresentation, LPVOID* ppvRepresentation) override;
  HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID guidRepresentation, LPVOID pvRepresentation) override;
};

}  // namespace winsim
