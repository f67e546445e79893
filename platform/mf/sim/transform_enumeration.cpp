// MFTEnumEx over the stand-in's transforms, and the activation objects it hands out.

#include <iterator>
#include <vector>

#include "platform/mf.h"
#include "platform/sim/scripted_hresult.h"
#include "transform_activate.h"

namespace winsim {
namespace {

// A transform as the system's registry lists it for enumeration.
struct RegisteredTransform {
  GUID category;
  CLSID clsid;
  const WCHAR* friendly_name;
  UINT32 flags;  // MFT_ENUM_FLAG_SYNCMFT, _ASYNCMFT or _HARDWARE
  MFT_REGISTER_TYPE_INFO input;
  MFT_REGISTER_TYPE_INFO output;
};

// The encoder and the colour converter are created by class id only, so only the decoder is listed.
constexpr RegisteredTransform kTransforms[] = {
    {MFT_CATEGORY_VIDEO_DECODER,
     CLSID_CMSH264DecoderMFT,
     u"Microsoft H264 Video Decoder MFT",
     MFT_ENUM_FLAG_SYNCMFT,
     {MFMediaType_Video, MFVideoFormat_H264},
     {MFMediaType_Video, MFVideoFormat_NV12}},
};

// A null type matches any, and a null subtype any of the major type.
bool Matches(const MFT_REGISTER_TYPE_INFO* wanted, const MFT_REGISTER_TYPE_INFO& registered) {
  return wanted == nullptr ||
         (wanted->guidMajorType == registered.guidMajorType &&
          (wanted->guidSubtype == GUID_NULL || wanted->guidSubtype == registered.guidSubtype));
}

HRESULT MakeActivate(const RegisteredTransform& transform, IMFActivate** activate) {
  auto made = quorv::com::Make<TransformActivate>(transform.clsid);
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->SetString(MFT_FRIENDLY_NAME_Attribute, transform.friendly_name);
  if (SUCCEEDED(hr)) hr = made->SetGUID(MFT_TRANSFORM_CLSID_Attribute, transform.clsid);
  if (SUCCEEDED(hr)) hr = made->SetUINT32(MF_TRANSFORM_FLAGS_Attribute, transform.flags);
  if (FAILED(hr)) return hr;
  *activate = made.Detach();
  return S_OK;
}

}  // namespace

HRESULT TransformActivate::ActivateObject(REFIID riid, void** ppv) {
  if (const HRESULT scripted = Enter("IMFActivate::ActivateObject"); scripted != S_OK) return scripted;
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  std::lock_guard lock(activate_mutex_);
  if (!object_) {
    const HRESULT hr =
        CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(object_.GetAddressOf()));
    if (FAILED(hr)) return hr;
  }
  return object_->QueryInterface(riid, ppv);
}

HRESULT TransformActivate::ShutdownObject() {
  if (const HRESULT scripted = Enter("IMFActivate::ShutdownObject"); scripted != S_OK) return scripted;
  // The stand-in's transforms have nothing to shut down beyond letting go of them.
  std::lock_guard lock(activate_mutex_);
  object_.Reset();
  return S_OK;
}

HRESULT TransformActivate::DetachObject() {
  if (const HRESULT scripted = Enter("IMFActivate::DetachObject"); scripted != S_OK) return scripted;
  std::lock_guard lock(activate_mutex_);
  object_.Reset();
  return S_OK;
}

}  // namespace winsim

HRESULT MFTEnumEx(GUID guidCategory, UINT32 Flags, const MFT_REGISTER_TYPE_INFO* pInputType,
                  const MFT_REGISTER_TYPE_INFO* pOutputType, IMFActivate*** pppMFTActivate,
                  UINT32* pnumMFTActivate) {
  if (const HRESULT scripted = winsim::detail::ScriptedHResult("MFTEnumEx"); scripted != S_OK)
    return scripted;
  if (pppMFTActivate == nullptr || pnumMFTActivate == nullptr) return E_POINTER;
  *pppMFTActivate = nullptr;
  *pnumMFTActivate = 0;
  const UINT32 flags =
      Flags == 0 ? UINT32{MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT | MFT_ENUM_FLAG_SORTANDFILTER}
                 : Flags;
  std::vector<const winsim::RegisteredTransform*> found;
  for (const auto& transform : winsim::kTransforms) {
    if (transform.category == guidCategory && (transform.flags & flags) != 0 &&
        winsim::Matches(pInputType, transform.input) && winsim::Matches(pOutputType, transform.output)) {
      found.push_back(&transform);
    }
  }
  if (found.empty()) return S_OK;
  auto* activates = static_cast<IMFActivate**>(CoTaskMemAlloc(found.size() * sizeof(IMFActivate*)));
  if (activates == nullptr) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (const HRESULT hr = winsim::MakeActivate(*found[i], &activates[i]); FAILED(hr)) {
      while (i > 0) activates[--i]->Release();
      CoTaskMemFree(activates);
      return hr;
    }
  }
  *pppMFTActivate = activates;
  *pnumMFTActivate = static_cast<UINT32>(found.size());
  return S_OK;
}
