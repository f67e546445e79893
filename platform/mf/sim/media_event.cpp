#include "media_event.h"

namespace winsim {

MediaEvent::MediaEvent(MediaEventType type, REFGUID extended_type, HRESULT status)
    : type_(type), extended_type_(extended_type), status_(status) {}

MediaEvent::~MediaEvent() {
  PropVariantClear(&value_);
}

HRESULT MediaEvent::SetValue(const PROPVARIANT& value) {
  PropVariantClear(&value_);
  return PropVariantCopy(&value_, &value);
}

HRESULT MediaEvent::GetType(MediaEventType* pmet) {
  if (const HRESULT scripted = Enter("IMFMediaEvent::GetType"); scripted != S_OK) return scripted;
  if (pmet == nullptr) return E_POINTER;
  *pmet = type_;
  return S_OK;
}

HRESULT MediaEvent::GetExtendedType(GUID* pguidExtendedType) {
  if (const HRESULT scripted = Enter("IMFMediaEvent::GetExtendedType"); scripted != S_OK) return scripted;
  if (pguidExtendedType == nullptr) return E_POINTER;
  *pguidExtendedType = extended_type_;
  return S_OK;
}

HRESULT MediaEvent::GetStatus(HRESULT* phrStatus) {
  if (const HRESULT scripted = Enter("IMFMediaEvent::GetStatus"); scripted != S_OK) return scripted;
  if (phrStatus == nullptr) return E_POINTER;
  *phrStatus = status_;
  return S_OK;
}

HRESULT MediaEvent::GetValue(PROPVARIANT* pvValue) {
  if (const HRESULT scripted = Enter("IMFMediaEvent::GetValue"); scripted != S_OK) return scripted;
  if (pvValue == nullptr) return E_POINTER;
  return PropVariantCopy(pvValue, &value_);
}

}  // namespace winsim
