#pragma once

#include "attribute_store.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// What MFCreateMediaEvent makes: an event with attributes of its own and a copy of its value.
class MediaEvent final
    : public AttributeStore<
          quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IMFMediaEvent, IMFAttributes>>>,
      public LiveCounted<MediaEvent> {
 public:
  MediaEvent(MediaEventType type, REFGUID extended_type, HRESULT status);
  ~MediaEvent();

  // Takes its own copy of `value`.
  HRESULT SetValue(const PROPVARIANT& value);

  HRESULT STDMETHODCALLTYPE GetType(MediaEventType* pmet) override;
  HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* pguidExtendedType) override;
  HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* phrStatus) override;
  HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* pvValue) override;

 private:
  const MediaEventType type_;
  const GUID extended_type_;
  const HRESULT status_;
  PROPVARIANT value_{};
};

}  // namespace winsim
