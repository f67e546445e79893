// MFCreateStreamDescriptor and MFCreatePresentationDescriptor, and the media type handler a stream
// descriptor hands out.

#include "descriptors.h"

#include "platform/sim/scripted_hresult.h"

namespace winsim {

namespace {

using Microsoft::WRL::ComPtr;

template <class Interface>
HRESULT HandOut(const ComPtr<Interface>& held, Interface** out) {
  *out = held.Get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}

}  // namespace

HRESULT MediaTypeHandler::Enter(std::string_view operation) {
  return detail::ScriptedHResult(operation, TargetOf(static_cast<IMFMediaTypeHandler*>(this)));
}

HRESULT MediaTypeHandler::IsMediaTypeSupported(IMFMediaType* pMediaType, IMFMediaType** ppMediaType) {
  if (const HRESULT scripted = Enter("IMFMediaTypeHandler::IsMediaTypeSupported"); scripted != S_OK) {
    return scripted;
  }
  if (ppMediaType != nullptr) *ppMediaType = nullptr;
  if (pMediaType == nullptr) return E_POINTER;
  constexpr DWORD kNeeded =
      MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_DATA;
  for (const auto& type : types_) {
    DWORD flags = 0;
    if (SUCCEEDED(type->IsEqual(pMediaType, &flags)) && (flags & kNeeded) == kNeeded) return S_OK;
  }
  return MF_E_INVALIDMEDIATYPE;
}

HRESULT MediaTypeHandler::GetMediaTypeCount(DWORD* pdwTypeCount) {
  if (const HRESULT scripted = Enter("IMFMediaTypeHandler::GetMediaTypeCount"); scripted != S_OK)
    return scripted;
  if (pdwTypeCount == nullptr) return E_POINTER;
  *pdwTypeCount = static_cast<DWORD>(types_.size());
  return S_OK;
}

HRESULT MediaTypeHandler::GetMediaTypeByIndex(DWORD dwIndex, IMFMediaType** ppType) {
  if (const HRESULT scripted = Enter("IMFMediaTypeHandler::GetMediaTypeByIndex"); scripted != S_OK) {
    return scripted;
  }
  if (ppType == nullptr) return E_POINTER;
  *ppType = nullptr;
  if (dwIndex >= types_.size()) return MF_E_NO_MORE_TYPES;
  return HandOut(types_[dwIndex], ppType);
}

HRESULT MediaTypeHandler::SetCurrentMediaType(IMFMediaType* pMediaType) {
  if (const HRESULT scripted = Enter("IMFMediaTypeHandler::SetCurrentMediaType"); scripted != S_OK) {
    return scripted;
  }
  if (pMediaType == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  current_ = pMediaType;
  return S_OK;
}

HRESULT MediaTypeHandler::GetCurrentMediaType(IMFMediaType** ppMediaType) {
  if (const HRESULT scripted = Enter("IMFMediaTypeHandler::GetCurrentMediaType"); scripted != S_OK) {
    return scripted;
  }
  if (ppMediaType == nullptr) return E_POINTER;
  *ppMediaType = nullptr;
  std::lock_guard lock(mutex_);
  if (!current_) return MF_E_NOT_INITIALIZED;
  return HandOut(current_, ppMediaType);
}

HRESULT MediaTypeHandler::GetMajorType(GUID* pguidMajorType) {
  if (const HRESULT scripted = Enter("IMFMediaTypeHandler::GetMajorType"); scripted != S_OK) return scripted;
  if (pguidMajorType == nullptr) return E_POINTER;
  ComPtr<IMFMediaType> type;
  {
    std::lock_guard lock(mutex_);
    type = current_ ? current_ : types_.front();
  }
  return type->GetGUID(MF_MT_MAJOR_TYPE, pguidMajorType);
}

HRESULT StreamDescriptor::GetStreamIdentifier(DWORD* pdwStreamIdentifier) {
  if (const HRESULT scripted = Enter("IMFStreamDescriptor::GetStreamIdentifier"); scripted != S_OK) {
    return scripted;
  }
  if (pdwStreamIdentifier == nullptr) return E_POINTER;
  *pdwStreamIdentifier = id_;
  return S_OK;
}

HRESULT StreamDescriptor::GetMediaTypeHandler(IMFMediaTypeHandler** ppMediaTypeHandler) {
  if (const HRESULT scripted = Enter("IMFStreamDescriptor::GetMediaTypeHandler"); scripted != S_OK) {
    return scripted;
  }
  if (ppMediaTypeHandler == nullptr) return E_POINTER;
  return HandOut(handler_, ppMediaTypeHandler);
}

HRESULT PresentationDescriptor::GetStreamDescriptorCount(DWORD* pdwDescriptorCount) {
  if (const HRESULT scripted = Enter("IMFPresentationDescriptor::GetStreamDescriptorCount");
      scripted != S_OK) {
    return scripted;
  }
  if (pdwDescriptorCount == nullptr) return E_POINTER;
  std::lock_guard lock(streams_mutex_);
  *pdwDescriptorCount = static_cast<DWORD>(streams_.size());
  return S_OK;
}

HRESULT PresentationDescriptor::GetStreamDescriptorByIndex(DWORD dwIndex, BOOL* pfSelected,
                                                           IMFStreamDescriptor** ppDescriptor) {
  if (const HRESULT scripted = Enter("IMFPresentationDescriptor::GetStreamDescriptorByIndex");
      scripted != S_OK) {
    return scripted;
  }
  if (pfSelected == nullptr || ppDescriptor == nullptr) return E_POINTER;
  std::lock_guard lock(streams_mutex_);
  if (dwIndex >= streams_.size()) return E_INVALIDARG;
  *pfSelected = streams_[dwIndex].selected ? TRUE : FALSE;
  return HandOut(streams_[dwIndex].descriptor, ppDescriptor);
}

HRESULT PresentationDescriptor::SelectStream(DWORD dwDescriptorIndex) {
  return SetSelected("IMFPresentationDescriptor::SelectStream", dwDescriptorIndex, true);
}

HRESULT PresentationDescriptor::DeselectStream(DWORD dwDescriptorIndex) {
  return SetSelected("IMFPresentationDescriptor::DeselectStream", dwDescriptorIndex, false);
}

HRESULT PresentationDescriptor::SetSelected(std::string_view operation, DWORD index, bool selected) {
  if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
  std::lock_guard lock(streams_mutex_);
  if (index >= streams_.size()) return E_INVALIDARG;
  streams_[index].selected = selected;
  return S_OK;
}

HRESULT PresentationDescriptor::Clone(IMFPresentationDescriptor** ppPresentationDescriptor) {
  if (const HRESULT scripted = Enter("IMFPresentationDescriptor::Clone"); scripted != S_OK) return scripted;
  if (ppPresentationDescriptor == nullptr) return E_POINTER;
  *ppPresentationDescriptor = nullptr;
  std::vector<Stream> streams;
  {
    std::lock_guard lock(streams_mutex_);
    streams = streams_;
  }
  auto clone = quorv::com::Make<PresentationDescriptor>(std::move(streams));
  if (!clone) return E_OUTOFMEMORY;
  if (const HRESULT hr = Items().WriteTo(clone.Get()); FAILED(hr)) return hr;
  *ppPresentationDescriptor = clone.Detach();
  return S_OK;
}

}  // namespace winsim

HRESULT MFCreateStreamDescriptor(DWORD dwStreamIdentifier, DWORD cMediaTypes, IMFMediaType** apMediaTypes,
                                 IMFStreamDescriptor** ppDescriptor) {
  if (const auto scripted = winsim::detail::ScriptedCreate("MFCreateStreamDescriptor"); scripted.answered()) {
    if (scripted.without_object && ppDescriptor != nullptr) *ppDescriptor = nullptr;
    return scripted.hr;
  }
  if (ppDescriptor == nullptr || (apMediaTypes == nullptr && cMediaTypes != 0)) return E_POINTER;
  *ppDescriptor = nullptr;
  if (cMediaTypes == 0) return E_INVALIDARG;
  std::vector<Microsoft::WRL::ComPtr<IMFMediaType>> types;
  for (DWORD i = 0; i < cMediaTypes; ++i) {
    if (apMediaTypes[i] == nullptr) return E_INVALIDARG;
    types.emplace_back(apMediaTypes[i]);
  }
  auto handler = quorv::com::Make<winsim::MediaTypeHandler>(std::move(types));
  if (!handler) return E_OUTOFMEMORY;
  auto descriptor = quorv::com::Make<winsim::StreamDescriptor>(dwStreamIdentifier, handler);
  if (!descriptor) return E_OUTOFMEMORY;
  *ppDescriptor = descriptor.Detach();
  return S_OK;
}

HRESULT MFCreatePresentationDescriptor(DWORD cStreamDescriptors, IMFStreamDescriptor** apStreamDescriptors,
                                       IMFPresentationDescriptor** ppPresentationDescriptor) {
  if (const auto scripted = winsim::detail::ScriptedCreate("MFCreatePresentationDescriptor");
      scripted.answered()) {
    if (scripted.without_object && ppPresentationDescriptor != nullptr) *ppPresentationDescriptor = nullptr;
    return scripted.hr;
  }
  if (ppPresentationDescriptor == nullptr || (apStreamDescriptors == nullptr && cStreamDescriptors != 0)) {
    return E_POINTER;
  }
  *ppPresentationDescriptor = nullptr;
  std::vector<winsim::PresentationDescriptor::Stream> streams;
  for (DWORD i = 0; i < cStreamDescriptors; ++i) {
    if (apStreamDescriptors[i] == nullptr) return E_INVALIDARG;
    streams.push_back({apStreamDescriptors[i], false});
  }
  auto descriptor = quorv::com::Make<winsim::PresentationDescriptor>(std::move(streams));
  if (!descriptor) return E_OUTOFMEMORY;
  *ppPresentationDescriptor = descriptor.Detach();
  return S_OK;
}
